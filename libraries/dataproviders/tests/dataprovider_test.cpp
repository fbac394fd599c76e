// Data-provider objects, the context, events, data sources and their
// specifiers.
#include <gtest/gtest.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/tests/fake_driver.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Each test runs on its own data-provider context and must destroy every object it makes. TearDown
// compares the allocated byte count with the one taken before the context existed, so one
// forgotten DataProvider_Base_destroy fails the test there even when all its own expectations
// passed.
class DataProviderTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine = KeldaTest_context();
    // Measured before the context is made, so the context's own memory is part of the balance.
    // Measured after it, the count in TearDown would come out lower than this one.
    before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(DataProviderContext_initialise(engine, &ctx), 0);
    ASSERT_EQ(DataProviderContext_getContext(engine), ctx);
  }
  void TearDown() override {
    // The finalise has to come before both checks: it is what empties the engine's slot and gives
    // back the context's memory.
    DataProviderContext_finalise(ctx);
    EXPECT_EQ(DataProviders_slot(engine)->dataProviders, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  Kelda_Context *engine = nullptr;
  DataProviderContext *ctx = nullptr;
  size_t before = 0;
};

// The function table belongs to the context and not to an object: two connections share one
// pointer, and destroying the first leaves the table usable for the second.
TEST_F(DataProviderTest, ObjectsOfOneClassShareATableThatOutlivesThem) {
  DataProvider_Connection *a = nullptr, *b = nullptr;
  ASSERT_EQ(DataProvider_Connection_create(ctx, &a), 0);
  ASSERT_EQ(DataProvider_Connection_create(ctx, &b), 0);
  EXPECT_EQ(a->base.vtable, b->base.vtable);
  EXPECT_EQ(a->base.vtable, DataProviderContext_getVtable(ctx, DataProvider_Class_Connection));
  EXPECT_STREQ(DataProvider_vtable(DataProvider_BaseVtable, a)->getType(&a->base), "Connection");
  // The pointer is saved because a can't be read any more after its destroy.
  void *table = a->base.vtable;
  DataProvider_Base_destroy(&a->base);
  EXPECT_EQ(DataProviderContext_getVtable(ctx, DataProvider_Class_Connection), table);
  EXPECT_EQ(DataProvider_Connection_Call_begin(b), 0); // the table still works
  DataProvider_Base_destroy(&b->base);
  // The index DataProvider_ClassCount and a null context both answer null instead of a table.
  EXPECT_EQ(DataProviderContext_getVtable(ctx, DataProvider_ClassCount), nullptr);
  EXPECT_EQ(DataProviderContext_getVtable(nullptr, 1), nullptr);
}

// Counts the calls of countChild. Nothing sets it back to zero, and the test below expects it to
// start there, so another test that uses countChild has to compare with the value it began with.
int childDeaths = 0;
void countChild(DataProvider_Base *, DataProvider_Base *child) {
  EXPECT_GT(child->weak, 0); // the child stays allocated while the parent hears of it
  childDeaths++;
}

// Follows the child's strong count: 1 at creation, 2 after addRef, 1 after the first destroy, 2
// while strong is held, 1 after that is given back, and 0 at the last destroy. The parent hears of
// the child only at 0, while the weak reference still keeps the record allocated.
TEST_F(DataProviderTest, ReferencesWeakReferencesAndParents) {
  DataProvider_MetaData *parent = nullptr, *child = nullptr;
  ASSERT_EQ(DataProvider_MetaData_create(ctx, &parent), 0);
  ASSERT_EQ(DataProvider_MetaData_create(ctx, &child), 0);
  // A parent of its own class whose notifyChildDestroy counts.
  ASSERT_EQ(DataProvider_Base_Class_setVtable(&parent->base, ctx, 3, 7, [](DataProviderContext *c, DataProvider_Base *o) {
              // The class's own initialiser runs first and fills the table, then one entry is
              // replaced. In the other order the initialiser could put its own entry over
              // countChild.
              DataProvider_MetaData_Class_initVtable(c, o);
              DataProvider_vtable(DataProvider_BaseVtable, o)->notifyChildDestroy = countChild;
            }), 0);
  DataProvider_Base_setParent(&child->base, &parent->base);
  DataProvider_Base *weak = DataProvider_Base_createWeakRef(&child->base);
  EXPECT_EQ(DataProvider_Base_compareWeakRef(weak, &child->base), 1);
  DataProvider_Base_addRef(&child->base);
  DataProvider_Base_destroy(&child->base);
  EXPECT_EQ(childDeaths, 0);
  // A successful fromWeakRef adds a strong reference of its own, which the next destroy gives
  // back. The child's original reference is still there for the destroy after that.
  DataProvider_Base *strong = DataProvider_Base_fromWeakRef(weak);
  EXPECT_EQ(strong, &child->base);
  DataProvider_Base_destroy(strong);
  DataProvider_Base_destroy(&child->base); // strong count 0: parent told, record kept for the weak one
  EXPECT_EQ(childDeaths, 1);
  // The record is still allocated here, but with no strong reference left a weak one can't bring
  // the object back.
  EXPECT_EQ(DataProvider_Base_fromWeakRef(weak), nullptr);
  DataProvider_Base_destroyWeakRef(weak); // frees it
  DataProvider_Base_destroy(&parent->base);
  // Destroying null is allowed and does nothing.
  DataProvider_Base_destroy(nullptr);
}

// The words true, on and yes count as 1, in capitals too, and off and no as 0. Other text gives
// its leading number, so "42abc" is 42 and "maybe", which has no digits, is 0. Null is 0 as well.
TEST_F(DataProviderTest, ConvertToInt) {
  const struct {
    const char *text;
    int value;
  } cases[] = {{nullptr, 0}, {"true", 1}, {"TRUE", 1}, {"On", 1}, {"yes", 1}, {"off", 0},
               {"OFF", 0},   {"no", 0},   {"7", 7},    {"42abc", 42}, {"-3", -3}, {"maybe", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(DataProvider_Base_Internal_convertToInt(c.text), c.value) << (c.text ? c.text : "null");
}

// Writes the properties as "name=value;" in list order, so the expected strings in the tests pin
// the order of the list as well as its contents.
std::string props(DataProvider_Base *o) {
  std::string s;
  for (DataProvider_Property *p = o->properties; p != nullptr; p = p->next)
    s += std::string(p->name) + "=" + p->value + ";";
  return s;
}

// The expected strings show where a property lands. A name set on an object that already has
// properties goes to the front: with z there first, "a=1&a=2" gives "a=2;z=0;". A default that is
// applied goes to the front too, as windowsize does before path.
TEST_F(DataProviderTest, ParseParams) {
  const struct {
    const char *existing; // a property set first, or null
    const char *query;
    const char *defaultName, *defaultValue;
    const char *want;
  } cases[] = {
      // An object without properties adopts the decoded list as it is.
      {nullptr, "a=1&b=x%20y", nullptr, nullptr, "a=1;b=x y;"},
      // With properties, later pairs override earlier ones.
      {"z", "a=1&a=2", nullptr, nullptr, "a=2;z=0;"},
      // A default is applied only when the name is not set.
      {nullptr, "windowsize=50", "windowsize", "200", "windowsize=50;"},
      {nullptr, "path=%2Fx", "windowsize", "200", "windowsize=200;path=/x;"},
      {nullptr, "", "recursive", "false", "recursive=false;"},
  };
  for (const auto &c : cases) {
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(ctx, &s), 0);
    // One property set beforehand makes the parse merge into an existing list instead of adopting
    // the decoded one.
    if (c.existing != nullptr) DataProvider_Base_Internal_setValue(&s->base, c.existing, "0");
    // The names and values form a variable argument list that ends at a null pointer. The cast
    // matters, since a plain 0 would be passed as an int. In the cases without a default the first
    // null already ends the list.
    EXPECT_EQ(DataProvider_Base_Internal_parseParams(&s->base, c.query, c.defaultName, c.defaultValue,
                                                     (const char *)nullptr),
              0);
    EXPECT_EQ(props(&s->base), c.want) << c.query;
    DataProvider_Base_destroy(&s->base);
  }
}

// Copies chosen properties from a data source to a connection. A databasePath with a "?" keeps its
// name, and the text after the mark goes through the parser, which gives windowsize=5. A path
// without one is stored as dbFile instead. The names that follow are copied as they are, and
// "missing", which the source doesn't have, leaves no entry and no error.
TEST_F(DataProviderTest, CopyParams) {
  const struct {
    const char *path;
    const char *want;
  } cases[] = {
      {"file:/a.db?windowsize=5", "transaction=1;windowsize=5;databasePath=file:/a.db;"}, // split at "?"
      {"file:/b.db", "transaction=1;dbFile=file:/b.db;"},                    // moved to the target name
  };
  for (const auto &c : cases) {
    DataProvider_DataSource *d = nullptr;
    DataProvider_Connection *conn = nullptr;
    ASSERT_EQ(DataProvider_DataSource_create(ctx, &d), 0);
    ASSERT_EQ(DataProvider_Connection_create(ctx, &conn), 0);
    DataProvider_Base_Internal_setValue(&d->base, "databasePath", c.path);
    DataProvider_Base_Internal_setValue(&d->base, "transaction", "1");
    EXPECT_EQ(DataProvider_Base_Internal_copyParams(&conn->base, &d->base, DataProvider_Base_Internal_parseParams,
                                                    "databasePath", "dbFile", "transaction", "missing",
                                                    (const char *)nullptr),
              0);
    EXPECT_EQ(props(&conn->base), c.want);
    // With neither a parser nor a path name, just the listed names are looked up. An unset "x"
    // still returns 0.
    EXPECT_EQ(DataProvider_Base_Internal_copyParams(&conn->base, &d->base, nullptr, nullptr, "x", (const char *)nullptr), 0);
    DataProvider_Base_destroy(&conn->base);
    DataProvider_Base_destroy(&d->base);
  }
}

// The offset in at moves on with each call, so the 300 pieces join into one text. They come to 10
// * 6 + 90 * 7 + 200 * 8 = 2290 characters, which is why the capacity must have grown past 1024
// without losing the earlier part.
TEST_F(DataProviderTest, PrintfGrowsAndKeepsWhatWasWritten) {
  DataProvider_MetaData *m = nullptr;
  ASSERT_EQ(DataProvider_MetaData_create(ctx, &m), 0);
  int at = 0;
  std::string want;
  for (int i = 0; i < 300; i++) {
    ASSERT_NE(DataProvider_Base_Internal_printf(&m->base, &at, "%s %d;", "row", i), nullptr);
    want += "row " + std::to_string(i) + ";";
  }
  EXPECT_EQ(std::string(m->base.text), want);
  EXPECT_GT(m->base.textCapacity, 1024u);
  // A negative offset is refused with null. A null offset pointer means writing from the start, so
  // the long text is replaced by "5".
  at = -1;
  EXPECT_EQ(DataProvider_Base_Internal_printf(&m->base, &at, "x"), nullptr);
  EXPECT_STREQ(DataProvider_Base_Internal_printf(&m->base, nullptr, "%d", 5), "5");
  DataProvider_Base_destroy(&m->base);
}

/* ---- events ----------------------------------------------------------------------------- */

struct Recorder {
  // Each callback appends its letter, and record and recordB add the event's kind: "A2" is one
  // call of record with kind 2.
  std::string log;
  DataProvider_Base *object = nullptr;
  // The target that removeNext takes off. It has to match the registered one for the removal to
  // find it.
  DataProvider_EventTarget victim = {};
};

int record(void *target, DataProvider_Base *, DataProvider_Event *e) {
  ((Recorder *)target)->log += "A" + std::to_string(e->kind);
  return 1;
}
// Differs from record in its letter and in returning 0, so a log shows which of the two callbacks
// ran.
int recordB(void *target, DataProvider_Base *, DataProvider_Event *e) {
  ((Recorder *)target)->log += "B" + std::to_string(e->kind);
  return 0;
}
// Takes the next target off the object while the fire walks the list.
int removeNext(void *target, DataProvider_Base *object, DataProvider_Event *) {
  Recorder *r = (Recorder *)target;
  r->log += "X";
  DataProvider_Base_setEventTarget(object, &r->victim, 0);
  return 1;
}

// Follows one target's mask through its life: 1 for DataChanged, merged with 2 for Validate to 3,
// back to 2 when DataChanged is removed, and gone when the rest is. The object's eventMask changes
// along with it.
TEST_F(DataProviderTest, EventMasksMergeAndSplit) {
  DataProvider_Row *row = nullptr;
  ASSERT_EQ(DataProvider_Row_create(ctx, &row), 0);
  Recorder r;
  DataProvider_EventTarget t = {&r, 1, DataProvider_Event_DataChanged, record};
  DataProvider_Event e = {1, DataProvider_Event_Validate, 0, 0, -1, 1, nullptr, {}};
  EXPECT_EQ(DataProvider_Events_fireEvent(&row->base, &e), 1); // no targets
  EXPECT_EQ(DataProvider_Events_fireEvent(&row->base, nullptr), 0);
  EXPECT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 1), 0);
  // t is changed and passed again, yet the list then holds mask 3 while t.mask is 2: the object
  // keeps a record of its own, so t can be reused for the next call.
  t.mask = DataProvider_Event_Validate;
  EXPECT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 1), 0);
  ASSERT_NE(row->base.targets, nullptr);
  EXPECT_EQ(row->base.targets->next, nullptr); // one target, masks merged
  EXPECT_EQ(row->base.targets->mask, 3u);
  EXPECT_EQ(row->base.eventMask, 3u);
  t.mask = DataProvider_Event_DataChanged;
  t.callback = nullptr; // matches any callback
  EXPECT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 0), 0);
  EXPECT_EQ(row->base.eventMask, 2u);
  EXPECT_EQ(DataProvider_Events_fireEvent(&row->base, &e), 1); // every target hears every kind
  EXPECT_EQ(r.log, "A2");
  // Removing all kinds leaves an empty mask, and the target's record leaves the list with it.
  t.mask = DataProvider_Event_All;
  EXPECT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 0), 0);
  EXPECT_EQ(row->base.targets, nullptr);
  EXPECT_EQ(row->base.eventMask, 0u);
  EXPECT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 0), 0); // unknown: nothing
  DataProvider_Base_destroy(&row->base);
}

// The logs would show a wrong walk: "B1" in the second if the removed target were still called,
// and an empty third if the walk had lost the rest of the list.
TEST_F(DataProviderTest, AHandlerMayRemoveTheNextTargetDuringAFire) {
  DataProvider_Row *row = nullptr;
  ASSERT_EQ(DataProvider_Row_create(ctx, &row), 0);
  Recorder first, second, third;
  DataProvider_EventTarget a = {&first, 1, 7, removeNext};
  DataProvider_EventTarget b = {&second, 1, 7, recordB};
  DataProvider_EventTarget c = {&third, 1, 7, record};
  first.victim = b;
  // Registered in this order because targets are called in the order they were added. Were b
  // called before a, it would have logged before its removal.
  for (auto *t : {&a, &b, &c}) ASSERT_EQ(DataProvider_Base_setEventTarget(&row->base, t, 1), 0);
  DataProvider_Event e = {1, DataProvider_Event_DataChanged, 0, 0, -1, 1, nullptr, {}};
  // The removed target is neither called nor freed under the walk.
  EXPECT_EQ(DataProvider_Events_fireEvent(&row->base, &e), 1);
  EXPECT_EQ(first.log, "X");
  EXPECT_EQ(second.log, "");
  EXPECT_EQ(third.log, "A1");
  EXPECT_EQ(DataProvider_Events_handlesEvent(&row->base, &e), 1);
  DataProvider_Base_destroy(&row->base);
}

/* ---- data sources ------------------------------------------------------------------------- */

TEST_F(DataProviderTest, Specifiers) {
  // Set only when the engine has no properties yet. The test then removes what it added, which the
  // byte count in TearDown requires, and otherwise leaves the engine's own store in place.
  Pal_Properties *own = nullptr;
  if (engine->properties == nullptr) engine->properties = own = Pal_Properties_initialise(engine, (const uint16_t *)u"dptest");
  ASSERT_NE(engine->properties, nullptr);
  uint16_t *settings = ustrdupchar("/home/u/.config/kelda");
  Pal_Properties_setString(engine, engine->properties, "Quarel_settingsPath", settings, 0);
  Pal_Mem_free(settings);
  const struct {
    const char *specifier;
    const char *driver; // null: none
    const char *props;
    int err;
  } cases[] = {
      {"SQLite:settings.db", "sqlite", "databasePath=file://localhost//home/u/.config/kelda/settings.db;", 0},
      {"FileSys:files.db", "FileSys", "databasePath=file://localhost//home/u/.config/kelda/files.db;", 0},
      {"SQLite:/data/x.db", "sqlite", "databasePath=file:/data/x.db;", 0},
      {"SQLite:/d/x.db?transaction=true&flags=6", "sqlite", "databasePath=file:/d/x.db;transaction=true;flags=6;", 0},
      {"SQLite:", "sqlite", "", 0},
      {"Zip://host/a/b.zip", "zip", "databasePath=file://host/a/b.zip;", 0},
  };
  for (const auto &c : cases) {
    DataProvider_DataSource *d = nullptr;
    ASSERT_EQ(DataProvider_DataSource_create(ctx, &d), 0);
    // A new data source already names a driver before any specifier is set.
    EXPECT_STREQ(d->driverName, "SQLite");
    EXPECT_EQ(DataProvider_DataSource_setSpecifier(d, c.specifier), c.err) << c.specifier;
    ASSERT_NE(d->driverName, nullptr) << c.specifier;
    // Compared without case, because the specifier says "SQLite" and the table "sqlite".
    EXPECT_EQ(Ustring_strcasecmp(d->driverName, c.driver), 0) << c.specifier << " " << d->driverName;
    EXPECT_EQ(props(&d->base), c.props) << c.specifier;
    DataProvider_Base_destroy(&d->base);
  }
  // The engine outlives this test, so the setting is taken out again before the next one runs.
  Pal_Properties_setString(engine, engine->properties, "Quarel_settingsPath", nullptr, 0);
  if (own != nullptr) {
    Pal_Properties_finalise(engine, own);
    // Cleared so that later users of the engine don't find the store that was just finalised.
    engine->properties = nullptr;
  }
}

// Setting a specifier doesn't look for its driver: "Unknown:x.db" is accepted, and the missing
// driver shows when a connection is asked for.
TEST_F(DataProviderTest, DriversAreFoundByScheme) {
  DataProvider_DataSource *d = nullptr;
  ASSERT_EQ(DataProvider_DataSource_create(ctx, &d), 0);
  EXPECT_EQ(DataProvider_DataSource_registerSqliteDataProvider(d), 0);
  EXPECT_EQ(DataProvider_DataSource_registerSqliteDataProvider(d), 0);
  EXPECT_EQ(DataProvider_DataSource_registerWmmDataProvider(d), DataProvider_Err_NotSupported);
  int entries = 0;
  for (DataProvider_DriverEntry *e = ctx->drivers; e != nullptr; e = e->next) entries++;
  EXPECT_EQ(entries, 1); // registered twice, kept once
  FakeDriver fake;
  // The reset also makes this local the current fake, so it must stay alive for as long as the
  // driver is used.
  FakeDriver_reset(&fake);
  ASSERT_EQ(FakeDriver_register(d), 0);
  const struct {
    const char *specifier;
    int err;
    // Shows whether a driver took the connection over: FakeDriver_connect moves it to class 20,
    // and without a driver it keeps the generic connection table.
    int classIndex; // of the connection afterwards
  } cases[] = {
      {"fake:rows", 0, 20},                                       // scheme found without case
      {"Unknown:x.db", DataProvider_Err_NoDriver, DataProvider_Class_Connection},
  };
  for (const auto &c : cases) {
    DataProvider_Connection *conn = nullptr;
    // A fresh connection for each case, since a successful connect replaces the object's table.
    ASSERT_EQ(DataProvider_Connection_create(ctx, &conn), 0);
    ASSERT_EQ(DataProvider_DataSource_setSpecifier(d, c.specifier), 0);
    EXPECT_EQ(DataProvider_DataSource_getConnection(d, nullptr, conn), c.err) << c.specifier;
    EXPECT_EQ(conn->base.vtable, DataProviderContext_getVtable(ctx, c.classIndex)) << c.specifier;
    DataProvider_Base_destroy(&conn->base);
  }
  // Without a driver name a connection stays generic and succeeds.
  Pal_Mem_free(d->driverName);
  // Cleared so that getConnection sees no driver name and the destroy of d doesn't meet the freed
  // pointer.
  d->driverName = nullptr;
  DataProvider_Connection *conn = nullptr;
  ASSERT_EQ(DataProvider_Connection_create(ctx, &conn), 0);
  EXPECT_EQ(DataProvider_DataSource_getConnection(d, nullptr, conn), 0);
  EXPECT_EQ(DataProvider_Connection_Call_commit(conn), 0);
  DataProvider_Base_destroy(&conn->base);
  DataProvider_Base_destroy(&d->base);
}

} // namespace
