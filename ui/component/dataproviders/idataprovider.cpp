/*
 * Wraps the data provider engine's objects (data sources, connections, statements, result sets,
 * rows, metadata) in reference-counted interface objects with method tables. The manager makes the
 * wrappers, and a wrapper's implementation pointer leads to the engine object that does the work.
 * A call checks its arguments, asserts the component lock where it reaches the engine's
 * operations, forwards to the engine and turns a non-zero code into an error object. Calls that
 * yield another object ask the manager for an empty wrapper first and let the engine fill it.
 * Events travel the other way, from the engine through a handler registration to an event sink.
 */
#include "ui/component/dataproviders/idataprovider.h"

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_slot.h"
#include "ui/component/component_util.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client_context.h"

typedef DataProvider_ResultSet DPResultSet;
typedef DataProvider_Row DPRow;

namespace {

// Gives the size of one table slot; the tables are measured in units of it.
typedef void (*AnySlot)(void);

// Turns an engine code into the interface layer's result: 0 becomes null, which means success, and
// another code becomes an error object in the wrapper's context. A null wrapper gives an error
// without a context.
IErrorClass *err(IDataProviderBaseClass *self, int code) {
  return code != 0 ? IError_createError(self != nullptr ? self->base.context : nullptr, code) : nullptr;
}

// Callers run this before their own null check, so it has to cope with a null wrapper itself.
void held(IDataProviderBaseClass *self) { Comp_mutexHeldAssert(self != nullptr ? self->base.context : nullptr, 1); }

// The manager is reached through the data provider context, where DataProviderManager_create
// stores it. No reference is taken. The result is null for a null wrapper and for one whose
// context has no manager yet, and callers refuse both.
IDataProviderMgrClass *managerOf(IDataProviderBaseClass *self) {
  DataProviderContext *c = self != nullptr ? self->dataProviders : nullptr;
  return c != nullptr ? (IDataProviderMgrClass *)c->manager : nullptr;
}

// Shared body of the per-class queryInterface functions. It answers to id 0 and to the class's own
// id, and a successful answer carries a new reference which the caller must release.
IUnknownBaseClass *classQuery(IUnknownBaseClass *self, InterfaceID id, InterfaceID own) {
  if (self == nullptr || (id != 0 && id != own)) return nullptr;
  IUnknownBaseClass_addRef(self);
  return self;
}

// Fills the ten slots that the data provider tables have in common: three for the
// reference-counted base and seven for the shared provider methods. The class-specific slots
// follow them, so the slot counts given to makeInterface are ten plus the class's own.
void fillBase(void *table) {
  IDataProviderBase_Methods *t = (IDataProviderBase_Methods *)table;
  t->unknown.queryInterface = IDataProviderBaseClass_queryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->getInterfaceID = IDataProviderBaseClass_getInterfaceID;
  t->getID = IDataProviderBaseClass_getID;
  t->getParent = IDataProviderBaseClass_getParent;
  t->getProperty = IDataProviderBaseClass_getProperty;
  t->setProperty = IDataProviderBaseClass_setProperty;
  t->registerEventHandler = IDataProviderBaseClass_registerEventHandler;
  t->deregisterEventHandler = IDataProviderBaseClass_deregisterEventHandler;
}

// Makes the engine object behind a wrapper. It returns an engine code and may set the output even
// when that code is not 0.
typedef int (*CreateImplFn)(DataProviderContext *context, DataProvider_Base **out);

// One shape for every interface class: the table inside the object, or
// shared through the registry.
IDataProviderBaseClass *makeInterface(Kelda_Context *ctx, InterfaceID id, int slotCount, void (*fill)(void *),
                                      CreateImplFn create, bool shared,
                                      IErrorClass *(*initialise)(IDataProviderBaseClass *)) {
  // The object comes back with one reference, owned by the caller. On failure the result is null,
  // and the out-of-memory flag is raised only where memory was the cause.
  if (ctx == nullptr) return nullptr;
  // Rounds the object's size up to a whole number of slots so that a table placed behind it is
  // aligned. With 8-byte slots, an object of 100 bytes gives (100 + 7) / 8 * 8 = 104, and the
  // table starts at byte 104.
  size_t at = (sizeof(IDataProviderBaseClass) + sizeof(AnySlot) - 1) / sizeof(AnySlot) * sizeof(AnySlot);
  // A shared table lives in the registry, so the object then needs no room for one.
  size_t size = at + (shared ? 0 : (size_t)slotCount * sizeof(AnySlot));
  IDataProviderBaseClass *o = (IDataProviderBaseClass *)Pal_Mem_calloc(1, size);
  if (o == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  o->base.refCount = 1;
  o->base.interfaceId = id;
  // The registry is asked first, so later objects of a shared class reuse the table that the first
  // one added. A table inside the object is never null, which means the add below runs only for
  // shared classes.
  void *table = shared ? VTableManager_get(Component_slot(ctx)->methodTables, id) : (char *)o + at;
  if (table == nullptr && VTableManager_add(Component_slot(ctx)->methodTables, id, (size_t)slotCount * sizeof(AnySlot), &table) != 0) {
    Pal_Mem_free(o);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // Runs for a shared table that is already filled too; the same pointers are stored again.
  fill(table);
  o->base.methodTable = (IUnknown_Methods *)table;
  o->base.methodCount = slotCount;
  // Must be set before initialiseData, which looks up the data provider context through it.
  o->base.context = ctx;
  // initialiseData can succeed and still leave dataProviders null, when the context has no data
  // provider context. Nothing but the memory block is owned at this point, so freeing it is
  // enough.
  if (!IDataProviderBaseClass_initialiseData(o, ctx) || o->dataProviders == nullptr) {
    Pal_Mem_free(o);
    return nullptr;
  }
  // Only stored here. IDataProviderMgrClass_createDataProvider calls it once the id and the
  // run-time context are in place.
  o->initialise = initialise;
  int e = create(o->dataProviders, &o->implementation);
  // The mutex is made only after the engine object succeeded, and its failure is reported as lack
  // of memory whatever code it gave.
  if (e == 0 && Pal_Thread_mutexInit(ctx, &o->base.mutex) != 0) e = Error_OutOfMemory;
  if (e != 0) {
    // Called directly rather than through a release, because the object is not complete. It
    // destroys the engine object if one was made; the wrapper's own memory is freed separately.
    IDataProviderBaseClass_destructor(&o->base);
    Pal_Mem_free(o);
    if (e == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  return o;
}

// An unchecked cast from the common engine type to the concrete one. It relies on the wrapper's
// class matching T and on the base being the first member of T, so use it only after
// implementation was tested for null.
#define IMPL(T, self) ((T *)(self)->implementation)

/* ---- handler registrations -------------------------------------------------------------- */

IDataProvider_HandlerRegistration *findRegistration(IDataProviderBaseClass *self, IDataProviderBaseEventClass *h) {
  if (self->handlers == nullptr) return nullptr;
  for (int i = 0; i < Collection_getCount(self->handlers); i++) {
    IDataProvider_HandlerRegistration *r = (IDataProvider_HandlerRegistration *)Collection_get(self->handlers, i);
    if (r->handler == h) return r;
  }
  return nullptr;
}

// Adds (add = 1) or removes (add = 0) the events in mask at the engine object. The target carries
// the registration's address, and onEventHandler casts that address back when an event arrives.
// The registration must therefore stay allocated for as long as the engine has the target.
int setTarget(IDataProvider_HandlerRegistration *r, uint64_t mask, int add) {
  DataProvider_EventTarget t = {r, 1, mask, IDataProviderBaseClass_onEventHandler};
  return DataProvider_Base_setEventTarget(r->owner->implementation, &t, add);
}

// Expects a registration that is already out of the collection. The engine's target goes first
// because it points at the registration; then the reference on the handler is given back and the
// record is freed.
void destroyRegistration(IDataProvider_HandlerRegistration *r) {
  int e = r->owner->implementation != nullptr ? setTarget(r, DataProvider_Event_All, 0) : 0;
  // There is no caller to hand an error to, so lack of memory is noted in the flag and other codes
  // are dropped.
  if (e == Error_OutOfMemory) Error_setIgnoreErrOom();
  IUnknown_release(r->handler);
  Pal_Mem_free(r);
}

// Takes the entry at index 0 until none is left, so a record leaves the list before it is
// destroyed. The empty collection stays allocated and can be used by a later registration.
void removeEventHandlers(IDataProviderBaseClass *self) {
  if (self->handlers == nullptr) return;
  while (Collection_getCount(self->handlers) > 0)
    destroyRegistration((IDataProvider_HandlerRegistration *)Collection_removeByIndex(self->handlers, 0));
}

/* ---- the event sink --------------------------------------------------------------------- */

void dataChangedThunk(uintptr_t app, uintptr_t handle, uintptr_t reason, uintptr_t argument, uintptr_t row,
                      uintptr_t column, void *record) {
  // The callback is read again at delivery because it may have been cleared since the event was
  // queued. The numbers travel as pointer-sized words and are narrowed back here: a row of -1
  // widens to all one bits and comes back as -1.
  IDataProviderBaseEventClass *s = (IDataProviderBaseEventClass *)record;
  if (s->dataChanged != nullptr)
    s->dataChanged((UE2Application *)app, (void *)handle, (int32_t)reason, (int32_t)argument, (int32_t)row,
                   (int32_t)column, s->dataChangedData);
}

} // namespace

/* ---- data sources -------------------------------------------------------------------------- */

typedef int (*RegisterFn)(DataProvider_DataSource *);

// Common body of the register functions. It registers one kind of provider on the data source and
// hands out a new provider wrapper, which the caller owns.
static IErrorClass *registerProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **out, RegisterFn fn) {
  if (out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  // The output is already null by now, so a refusal further down cannot leave an old pointer with
  // the caller.
  held(self);
  IDataProviderMgrClass *m = managerOf(self);
  // managerOf accepts a null wrapper, which is why the null test can come after it.
  if (self == nullptr || self->implementation == nullptr || m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  // Made before the registration so that a failure to make the wrapper leaves the data source
  // unchanged. The registration function itself is given only the data source.
  IDataProviderBaseClass *p = IDataProviderMgrClass_createDataProvider(m, DataProviderInterfaceID_DataProvider, 0);
  if (p == nullptr) return err(self, Error_BadArgument);
  int e = fn(IMPL(DataProvider_DataSource, self));
  if (e != 0) {
    // The wrapper was never handed out, so its one reference is dropped here.
    IUnknown_release(p);
    return err(self, e);
  }
  *out = p;
  return nullptr;
}

// Generates one public register function per engine function; they differ in nothing but the
// function they pass on.
#define REGISTER(name, fn)                                                                              \
  IErrorClass *name(IDataProviderBaseClass *self, IDataProviderBaseClass **out) {                       \
    return registerProvider(self, out, fn);                                                             \
  }
// For instance, this line defines IDataSourceClass_registerSqliteDataProvider, which calls
// registerProvider with the engine's function of the matching name.
REGISTER(IDataSourceClass_registerSqliteDataProvider, DataProvider_DataSource_registerSqliteDataProvider)
REGISTER(IDataSourceClass_registerFileSysDataProvider, DataProvider_DataSource_registerFileSysDataProvider)
REGISTER(IDataSourceClass_registerWmmDataProvider, DataProvider_DataSource_registerWmmDataProvider)
REGISTER(IDataSourceClass_registerPopDataProvider, DataProvider_DataSource_registerPopDataProvider)
REGISTER(IDataSourceClass_registerZipDataProvider, DataProvider_DataSource_registerZipDataProvider)
REGISTER(IDataSourceClass_registerCloudDataProvider, DataProvider_DataSource_registerCloudDataProvider)

IErrorClass *IDataSourceClass_setSpecifier(IDataProviderBaseClass *self, const char *specifier) {
  held(self);
  // The specifier is not looked at here, not even for null; it goes to the engine as it is.
  if (self == nullptr || self->implementation == nullptr) return err(self, Error_BadArgument);
  return err(self, DataProvider_DataSource_setSpecifier(IMPL(DataProvider_DataSource, self), specifier));
}

// Opens a connection into a new wrapper. It is written out instead of using yielding because one
// non-zero code still yields an object.
IErrorClass *IDataSourceClass_getConnection(IDataProviderBaseClass *self, const char *parameters, IDataProviderBaseClass **out) {
  if (out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  held(self);
  IDataProviderMgrClass *m = managerOf(self);
  if (self == nullptr || self->implementation == nullptr || m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  IDataProviderBaseClass *c = IDataProviderMgrClass_createDataProvider(m, DataProviderInterfaceID_Connection, 0);
  if (c == nullptr) return err(self, Error_BadArgument);
  int e = DataProvider_DataSource_getConnection(IMPL(DataProvider_DataSource, self), parameters,
                                                IMPL(DataProvider_Connection, c));
  // Pending counts as a connection under way, so the wrapper is kept. Other non-zero codes release
  // it and leave the output null.
  if (e != 0 && e != DataProvider_Err_Pending) {
    IUnknown_release(c);
    return err(self, e);
  }
  *out = c;
  // For a pending connection this returns an error object although the output is set. A caller
  // must therefore take care of both: the error has to be released and so has the connection.
  return err(self, e);
}

// The base slots and the class's own slots lie in the same memory block: fillBase writes the start
// and the lines after it the rest. A new method needs its slot here and a higher count in
// IDataSourceClass_new.
static void fillDataSource(void *table) {
  fillBase(table);
  IDataSource_Methods *t = (IDataSource_Methods *)table;
  t->registerSqliteDataProvider = IDataSourceClass_registerSqliteDataProvider;
  t->registerFileSysDataProvider = IDataSourceClass_registerFileSysDataProvider;
  t->registerWmmDataProvider = IDataSourceClass_registerWmmDataProvider;
  t->registerPopDataProvider = IDataSourceClass_registerPopDataProvider;
  t->registerZipDataProvider = IDataSourceClass_registerZipDataProvider;
  t->registerCloudDataProvider = IDataSourceClass_registerCloudDataProvider;
  t->setSpecifier = IDataSourceClass_setSpecifier;
  t->getConnection = IDataSourceClass_getConnection;
}

/* ---- connections, statements, metadata -------------------------------------------------------- */

// Makes the new objects a call yields: ids[0] is handed out, the others
// (made after it) are released after the call.
template <typename Call>
static IErrorClass *yielding(IDataProviderBaseClass *self, IDataProviderBaseClass **out, InterfaceID first,
                      InterfaceID second, Call call) {
  // A null wrapper or output is refused before anything is made. The call object runs only after
  // these checks, so the lambdas passed in may use self->implementation without testing it.
  if (out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  held(self);
  IDataProviderMgrClass *m = managerOf(self);
  if (self == nullptr || self->implementation == nullptr || m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  // The objects are made empty, and the engine fills them during the call. The first becomes the
  // result; the second is a helper the engine needs, for example the statement behind a metadata
  // query.
  IDataProviderBaseClass *a = IDataProviderMgrClass_createDataProvider(m, first, 0);
  // Not attempted when the first object failed. A second id of 0 means that no helper is wanted.
  IDataProviderBaseClass *b = second != 0 && a != nullptr ? IDataProviderMgrClass_createDataProvider(m, second, 0) : nullptr;
  // Tells a helper that was not asked for from one that could not be made: with second = 0 a null
  // b is fine, with another id it is a failure and the first object goes too.
  if (a == nullptr || (second != 0 && b == nullptr)) {
    IUnknown_release(a);
    return err(self, Error_BadArgument);
  }
  int e = call(a->implementation, b != nullptr ? b->implementation : nullptr);
  // The helper is released whether or not the call succeeded; from here on only the result object
  // matters.
  IUnknown_release(b);
  if (e != 0) {
    // On failure the caller gets the error and a null output, never a half-filled object.
    IUnknown_release(a);
    return err(self, e);
  }
  *out = a;
  return nullptr;
}

// Yields a new statement wrapper owned by the caller. The SQL text is passed on unchecked. The
// lambda captures by reference, which is sound because yielding runs it before returning.
IErrorClass *IConnectionClass_prepareStatement(IDataProviderBaseClass *self, const char *sql, IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_Statement, 0, [&](DataProvider_Base *s, DataProvider_Base *) {
    return DataProvider_Connection_Call_prepareStatement(IMPL(DataProvider_Connection, self), sql,
                                                         (DataProvider_Statement *)s);
  });
}

// The same route as prepareStatement with a metadata object as the result; no helper object is
// needed.
IErrorClass *IConnectionClass_getDatabaseMetadata(IDataProviderBaseClass *self, IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_MetaData, 0, [&](DataProvider_Base *md, DataProvider_Base *) {
    return DataProvider_Connection_Call_getDatabaseMetadata(IMPL(DataProvider_Connection, self),
                                                            (DataProvider_MetaData *)md);
  });
}

// The three transaction calls carry no state in the wrapper. They forward to the connection, and
// the engine's code decides whether a begin, commit or rollback is allowed at that moment.
IErrorClass *IConnectionClass_begin(IDataProviderBaseClass *self) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Connection_Call_begin(IMPL(DataProvider_Connection, self)));
}
IErrorClass *IConnectionClass_commit(IDataProviderBaseClass *self) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Connection_Call_commit(IMPL(DataProvider_Connection, self)));
}
IErrorClass *IConnectionClass_rollback(IDataProviderBaseClass *self) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Connection_Call_rollback(IMPL(DataProvider_Connection, self)));
}
// Runs the statement without a result set; use executeQuery to get one.
IErrorClass *IStatementClass_execute(IDataProviderBaseClass *self) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Statement_Call_execute(IMPL(DataProvider_Statement, self)));
}

// The index goes to the engine unchanged, so its range and its base are the engine's affair. A bad
// index comes back as the engine's error.
IErrorClass *IStatementClass_setParameterInteger(IDataProviderBaseClass *self, int index, int32_t value) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Statement_Call_setParameterInteger(IMPL(DataProvider_Statement, self), index, value));
}

// The text may be null as far as this layer is concerned; the engine receives the pointer as
// given.
IErrorClass *IStatementClass_setParameterString(IDataProviderBaseClass *self, int index, const char *text) {
  held(self);
  if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_Statement_Call_setParameterString(IMPL(DataProvider_Statement, self), index, text));
}

// The result set wrapper is made before the query runs, so a query is not started if there is no
// object to take its result.
IErrorClass *IStatementClass_executeQuery(IDataProviderBaseClass *self, IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_ResultSet, 0, [&](DataProvider_Base *r, DataProvider_Base *) {
    return DataProvider_Statement_Call_executeQuery(IMPL(DataProvider_Statement, self), (DPResultSet *)r);
  });
}

// Metadata queries need a statement to run on as well as a result set to fill. Both are made for
// the call; the caller gets the result set, and the wrapper's reference on the statement is
// dropped afterwards.
IErrorClass *IMetaDataClass_getCatalogues(IDataProviderBaseClass *self, IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_ResultSet, DataProviderInterfaceID_Statement,
                  [&](DataProvider_Base *r, DataProvider_Base *s) {
                    // The engine takes the statement before the result set, while the lambda
                    // receives them the other way round, with the result first.
                    return DataProvider_MetaData_Call_getCatalogues(IMPL(DataProvider_MetaData, self),
                                                                    (DataProvider_Statement *)s, (DPResultSet *)r);
                  });
}

IErrorClass *IMetaDataClass_getSchemas(IDataProviderBaseClass *self, IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_ResultSet, DataProviderInterfaceID_Statement,
                  [&](DataProvider_Base *r, DataProvider_Base *s) {
                    return DataProvider_MetaData_Call_getSchemas(IMPL(DataProvider_MetaData, self),
                                                                 (DataProvider_Statement *)s, (DPResultSet *)r);
                  });
}

// The three filters are passed on as they are, null included; how a missing filter is treated is
// up to the engine.
IErrorClass *IMetaDataClass_getTables(IDataProviderBaseClass *self, const char *catalogue, const char *schema, const char *table,
                      IDataProviderBaseClass **out) {
  return yielding(self, out, DataProviderInterfaceID_ResultSet, DataProviderInterfaceID_Statement,
                  [&](DataProvider_Base *r, DataProvider_Base *s) {
                    return DataProvider_MetaData_Call_getTables(IMPL(DataProvider_MetaData, self), catalogue, schema,
                                                                table, (DataProvider_Statement *)s, (DPResultSet *)r);
                  });
}

// Five slots follow the ten common ones, which gives the 15 that IConnectionClass_new reserves.
static void fillConnection(void *table) {
  fillBase(table);
  IConnection_Methods *t = (IConnection_Methods *)table;
  t->prepareStatement = IConnectionClass_prepareStatement;
  t->getDatabaseMetadata = IConnectionClass_getDatabaseMetadata;
  t->begin = IConnectionClass_begin;
  t->commit = IConnectionClass_commit;
  t->rollback = IConnectionClass_rollback;
}

// Four slots of its own, 14 with the common ones.
static void fillStatement(void *table) {
  fillBase(table);
  IStatement_Methods *t = (IStatement_Methods *)table;
  t->executeQuery = IStatementClass_executeQuery;
  t->execute = IStatementClass_execute;
  t->setParameterInteger = IStatementClass_setParameterInteger;
  t->setParameterString = IStatementClass_setParameterString;
}

// Three slots of its own, 13 with the common ones.
static void fillMetaData(void *table) {
  fillBase(table);
  IMetaData_Methods *t = (IMetaData_Methods *)table;
  t->getCatalogues = IMetaDataClass_getCatalogues;
  t->getSchemas = IMetaDataClass_getSchemas;
  t->getTables = IMetaDataClass_getTables;
}

/* ---- result sets and rows -------------------------------------------------------------------- */

static bool named(const char *name) { return name != nullptr && name[0] != 0; }

// The bitmap control a bitmap interface holds, as the control layer's hooks
// find it; null for a null interface or one that holds no bitmap.
static void *controlOf(IDataProviderBaseClass *self, IUnknownBaseClass *bitmap) {
  // Reads self->base.context without a test, so self must be checked first. If no hook is
  // installed, the bitmap pointer itself serves as the control.
  const DataProvider_ControlHooks *h = DataProviders_slot(self->base.context)->dataProviderControls;
  return h != nullptr && h->bitmapControl != nullptr ? h->bitmapControl(bitmap) : (void *)bitmap;
}

// An operation of a result set or row: a null self or a failed check is
// error 8; otherwise the dispatcher's code.
#define OP(prefix, T, name, params, check, call)                                                         \
  IErrorClass *prefix##name params {                                                                     \
    held(self);                                                                                          \
    if (self == nullptr || self->implementation == nullptr) return IError_createError(nullptr, Error_BadArgument); \
    if (!(check)) return err(self, Error_BadArgument);                                                   \
    T *impl = IMPL(T, self);                                                                             \
    return err(self, call);                                                                              \
  }

// Builds the public name and the engine's name from one word. RS_OP(getInt, ...) defines
// IResultSetClass_getInt, which calls DataProvider_ResultSet_Call_getInt with the listed
// arguments. The parameter and argument lists stay in parentheses so that their commas do not
// split the macro's arguments.
#define RS_OP(name, params, check, args) OP(IResultSetClass_, DPResultSet, name, params, check, DataProvider_ResultSet_Call_##name args)
// The same for rows, with the IRowClass_ and DataProvider_Row_Call_ prefixes.
#define ROW_OP(name, params, check, args) OP(IRowClass_, DPRow, name, params, check, DataProvider_Row_Call_##name args)

// The third argument is the check made before the engine is called; true leaves validation to the
// engine. Getters insist on the pointer they write through, but for strings and blobs that is only
// the length pointer: the buffer may be null here. Bitmap operations by column number want a
// number above 0 and a bitmap with a control, and they ask controlOf twice, once for the check and
// once for the argument.
RS_OP(first, (IDPB * self), true, (impl))
RS_OP(last, (IDPB * self), true, (impl))
RS_OP(next, (IDPB * self), true, (impl))
RS_OP(previous, (IDPB * self), true, (impl))
RS_OP(moveTo, (IDPB * self, int32_t n), true, (impl, n))
RS_OP(moveBy, (IDPB * self, int32_t n), true, (impl, n))
RS_OP(beforeFirst, (IDPB * self), true, (impl))
RS_OP(afterLast, (IDPB * self), true, (impl))
RS_OP(isNull, (IDPB * self, int c, int *f), f != nullptr, (impl, c, f))
RS_OP(getTypeOfValue, (IDPB * self, int c, int *t), t != nullptr, (impl, c, t))
RS_OP(getInt, (IDPB * self, int c, int32_t *v), v != nullptr, (impl, c, v))
RS_OP(getLong, (IDPB * self, int c, int64_t *v), v != nullptr, (impl, c, v))
RS_OP(getString, (IDPB * self, int c, char *b, int32_t *l), l != nullptr, (impl, c, b, l))
RS_OP(getBlob, (IDPB * self, int c, int32_t *l, void *b), l != nullptr, (impl, c, l, b))
RS_OP(isNullByName, (IDPB * self, const char *n, int *f), named(n) && f != nullptr, (impl, n, f))
RS_OP(getTypeOfValueByName, (IDPB * self, const char *n, int *t), named(n) && t != nullptr, (impl, n, t))
RS_OP(getIntByName, (IDPB * self, const char *n, int32_t *v), named(n) && v != nullptr, (impl, n, v))
RS_OP(getLongByName, (IDPB * self, const char *n, int64_t *v), named(n) && v != nullptr, (impl, n, v))
RS_OP(getStringByName, (IDPB * self, const char *n, char *b, int32_t *l), named(n) && l != nullptr, (impl, n, b, l))
RS_OP(getBlobByName, (IDPB * self, const char *n, int32_t *l, void *b), named(n) && l != nullptr, (impl, n, l, b))
RS_OP(setInt, (IDPB * self, int c, int32_t v), true, (impl, c, v))
RS_OP(setLong, (IDPB * self, int c, int64_t v), true, (impl, c, v))
RS_OP(setString, (IDPB * self, int c, const char *t), true, (impl, c, t))
RS_OP(setBlob, (IDPB * self, int c, const void *d, int32_t l), true, (impl, c, d, l))
RS_OP(setIntByName, (IDPB * self, const char *n, int32_t v), named(n), (impl, n, v))
RS_OP(setLongByName, (IDPB * self, const char *n, int64_t v), named(n), (impl, n, v))
RS_OP(setStringByName, (IDPB * self, const char *n, const char *t), named(n), (impl, n, t))
RS_OP(setBlobByName, (IDPB * self, const char *n, const void *d, int32_t l), named(n), (impl, n, d, l))
RS_OP(fireDataChanged, (IDPB * self, int c), true, (impl, c))
RS_OP(fireDataChangedByName, (IDPB * self, const char *n), named(n), (impl, n))
RS_OP(updateRow, (IDPB * self), true, (impl))
RS_OP(insertRow, (IDPB * self), true, (impl))
RS_OP(deleteRow, (IDPB * self), true, (impl))
RS_OP(useColumnForBitmapImage, (IDPB * self, IUnknownBaseClass *b, int c), c > 0 && controlOf(self, b) != nullptr,
      (impl, controlOf(self, b), c))
RS_OP(useColumnByNameForBitmapImage, (IDPB * self, IUnknownBaseClass *b, const char *n),
      n != nullptr && controlOf(self, b) != nullptr,
      (impl, controlOf(self, b), n))
RS_OP(loadBlobFromImageFile, (IDPB * self, const char *n, const char *f), n != nullptr && f != nullptr, (impl, n, f))
RS_OP(loadBlobFromImageFileForColumn, (IDPB * self, const char *f, int c), f != nullptr && c > 0, (impl, f, c))
RS_OP(useBitmapImageForColumn, (IDPB * self, IUnknownBaseClass *b, int c), c > 0 && controlOf(self, b) != nullptr,
      (impl, controlOf(self, b), c))

IErrorClass *IResultSetClass_getSize(IDPB *self, int32_t *count) {
  // The count is set to -1 before the other checks, so a call refused for a null wrapper or a
  // missing manager leaves -1. That cannot be mistaken for an empty result set.
  if (count == nullptr) return err(self, Error_BadArgument);
  *count = -1;
  held(self);
  if (self == nullptr || self->implementation == nullptr || managerOf(self) == nullptr)
    return IError_createError(nullptr, Error_BadArgument);
  return err(self, DataProvider_ResultSet_Call_getSize(IMPL(DPResultSet, self), count));
}

// Yields the current row as a separate wrapper owned by the caller. The wrapper starts with an
// empty engine row, which the result set then fills.
IErrorClass *IResultSetClass_getRow(IDPB *self, IDPB **out) {
  if (out == nullptr) return err(self, Error_BadArgument);
  *out = nullptr;
  held(self);
  IDataProviderMgrClass *m = managerOf(self);
  if (self == nullptr || self->implementation == nullptr || m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  IDPB *row = IDataProviderMgrClass_createDataProvider(m, DataProviderInterfaceID_Row, 0);
  if (row == nullptr) return err(self, Error_BadArgument);
  int e = DataProvider_ResultSet_Call_getRow(IMPL(DPResultSet, self), IMPL(DPRow, row));
  if (e != 0) {
    // An engine failure, such as having no row to give, discards the wrapper and leaves the output
    // null.
    IUnknown_release(row);
    return err(self, e);
  }
  *out = row;
  return nullptr;
}

// fillBase has to run first: the assignment below replaces the whole table and takes its base part
// from what fillBase wrote. The new value is built completely before it is stored, so reading the
// old base from the same memory works. A slot left out of the list would become null. The 40 slots
// named here and the ten common ones make the 50 in IResultSetClass_new.
static void fillResultSet(void *table) {
  fillBase(table);
  *(IResultSet_Methods *)table = IResultSet_Methods{
      .base = *(IDataProviderBase_Methods *)table,
      .first = IResultSetClass_first, .last = IResultSetClass_last, .next = IResultSetClass_next, .previous = IResultSetClass_previous, .moveTo = IResultSetClass_moveTo,
      .moveBy = IResultSetClass_moveBy, .beforeFirst = IResultSetClass_beforeFirst, .afterLast = IResultSetClass_afterLast, .getSize = IResultSetClass_getSize,
      .getRow = IResultSetClass_getRow, .isNull = IResultSetClass_isNull, .getTypeOfValue = IResultSetClass_getTypeOfValue, .getInt = IResultSetClass_getInt,
      .getLong = IResultSetClass_getLong, .getString = IResultSetClass_getString, .getBlob = IResultSetClass_getBlob, .isNullByName = IResultSetClass_isNullByName,
      .getTypeOfValueByName = IResultSetClass_getTypeOfValueByName, .getIntByName = IResultSetClass_getIntByName,
      .getLongByName = IResultSetClass_getLongByName, .getStringByName = IResultSetClass_getStringByName, .getBlobByName = IResultSetClass_getBlobByName,
      .setInt = IResultSetClass_setInt, .setLong = IResultSetClass_setLong, .setString = IResultSetClass_setString, .setBlob = IResultSetClass_setBlob,
      .setIntByName = IResultSetClass_setIntByName, .setLongByName = IResultSetClass_setLongByName, .setStringByName = IResultSetClass_setStringByName,
      .setBlobByName = IResultSetClass_setBlobByName, .fireDataChanged = IResultSetClass_fireDataChanged,
      .fireDataChangedByName = IResultSetClass_fireDataChangedByName, .updateRow = IResultSetClass_updateRow, .insertRow = IResultSetClass_insertRow,
      .deleteRow = IResultSetClass_deleteRow, .useColumnForBitmapImage = IResultSetClass_useColumnForBitmapImage,
      .useColumnByNameForBitmapImage = IResultSetClass_useColumnByNameForBitmapImage,
      .loadBlobFromImageFile = IResultSetClass_loadBlobFromImageFile,
      .loadBlobFromImageFileForColumn = IResultSetClass_loadBlobFromImageFileForColumn,
      .useBitmapImageForColumn = IResultSetClass_useBitmapImageForColumn};
}

// Rows share most operations with result sets but have no cursor movement; fireValidate,
// fireTransformString and update exist only here. fireTransformString checks none of its pointers
// before the engine gets them. useColumnByNameForBitmapImage refuses an empty name, whereas the
// result set's version refuses only a null one.
ROW_OP(isNull, (IDPB * self, int c, int *f), f != nullptr, (impl, c, f))
ROW_OP(getTypeOfValue, (IDPB * self, int c, int *t), t != nullptr, (impl, c, t))
ROW_OP(getInt, (IDPB * self, int c, int32_t *v), v != nullptr, (impl, c, v))
ROW_OP(getLong, (IDPB * self, int c, int64_t *v), v != nullptr, (impl, c, v))
ROW_OP(getString, (IDPB * self, int c, char *b, int32_t *l), l != nullptr, (impl, c, b, l))
ROW_OP(getBlob, (IDPB * self, int c, int32_t *l, void *b), l != nullptr, (impl, c, l, b))
ROW_OP(isNullByName, (IDPB * self, const char *n, int *f), named(n) && f != nullptr, (impl, n, f))
ROW_OP(getTypeOfValueByName, (IDPB * self, const char *n, int *t), named(n) && t != nullptr, (impl, n, t))
ROW_OP(getIntByName, (IDPB * self, const char *n, int32_t *v), named(n) && v != nullptr, (impl, n, v))
ROW_OP(getLongByName, (IDPB * self, const char *n, int64_t *v), named(n) && v != nullptr, (impl, n, v))
ROW_OP(getStringByName, (IDPB * self, const char *n, char *b, int32_t *l), named(n) && l != nullptr, (impl, n, b, l))
ROW_OP(getBlobByName, (IDPB * self, const char *n, int32_t *l, void *b), named(n) && l != nullptr, (impl, n, l, b))
ROW_OP(setInt, (IDPB * self, int c, int32_t v), true, (impl, c, v))
ROW_OP(setLong, (IDPB * self, int c, int64_t v), true, (impl, c, v))
ROW_OP(setString, (IDPB * self, int c, const char *t), true, (impl, c, t))
ROW_OP(setBlob, (IDPB * self, int c, const void *d, int32_t l), true, (impl, c, d, l))
ROW_OP(setIntByName, (IDPB * self, const char *n, int32_t v), named(n), (impl, n, v))
ROW_OP(setLongByName, (IDPB * self, const char *n, int64_t v), named(n), (impl, n, v))
ROW_OP(setStringByName, (IDPB * self, const char *n, const char *t), named(n), (impl, n, t))
ROW_OP(setBlobByName, (IDPB * self, const char *n, const void *d, int32_t l), named(n), (impl, n, d, l))
ROW_OP(fireDataChanged, (IDPB * self, int c), true, (impl, c))
ROW_OP(fireDataChangedByName, (IDPB * self, const char *n), named(n), (impl, n))
ROW_OP(fireValidate, (IDPB * self, int c), true, (impl, c))
ROW_OP(fireTransformString, (IDPB * self, int c, char *b, int32_t *l), true, (impl, c, b, l))
ROW_OP(update, (IDPB * self), true, (impl))
ROW_OP(useColumnForBitmapImage, (IDPB * self, IUnknownBaseClass *b, int c), c > 0 && controlOf(self, b) != nullptr,
       (impl, controlOf(self, b), c))
ROW_OP(useColumnByNameForBitmapImage, (IDPB * self, IUnknownBaseClass *b, const char *n),
       named(n) && controlOf(self, b) != nullptr, (impl, controlOf(self, b), n))
ROW_OP(useBitmapImageForColumn, (IDPB * self, IUnknownBaseClass *b, int c), c > 0 && controlOf(self, b) != nullptr,
       (impl, controlOf(self, b), c))

static void fillRow(void *table) {
  // As in fillResultSet, this must come before the assignment that copies the base part. There are
  // 28 slots beyond the common ten, 38 in all.
  fillBase(table);
  *(IRow_Methods *)table = IRow_Methods{
      .base = *(IDataProviderBase_Methods *)table,
      .isNull = IRowClass_isNull, .getTypeOfValue = IRowClass_getTypeOfValue, .getInt = IRowClass_getInt, .getLong = IRowClass_getLong,
      .getString = IRowClass_getString, .getBlob = IRowClass_getBlob, .isNullByName = IRowClass_isNullByName,
      .getTypeOfValueByName = IRowClass_getTypeOfValueByName, .getIntByName = IRowClass_getIntByName,
      .getLongByName = IRowClass_getLongByName, .getStringByName = IRowClass_getStringByName,
      .getBlobByName = IRowClass_getBlobByName, .setInt = IRowClass_setInt, .setLong = IRowClass_setLong,
      .setString = IRowClass_setString, .setBlob = IRowClass_setBlob, .setIntByName = IRowClass_setIntByName,
      .setLongByName = IRowClass_setLongByName, .setStringByName = IRowClass_setStringByName,
      .setBlobByName = IRowClass_setBlobByName, .fireDataChanged = IRowClass_fireDataChanged,
      .fireDataChangedByName = IRowClass_fireDataChangedByName, .fireValidate = IRowClass_fireValidate,
      .fireTransformString = IRowClass_fireTransformString, .update = IRowClass_update,
      .useColumnForBitmapImage = IRowClass_useColumnForBitmapImage,
      .useColumnByNameForBitmapImage = IRowClass_useColumnByNameForBitmapImage,
      .useBitmapImageForColumn = IRowClass_useBitmapImageForColumn};
}

/* ---- typed properties: the getters give none, the setters keep nothing ------------------- */

IErrorClass *IDataProviderClass_getPropertyInteger(IDPB *self, int, int32_t *v) {
  // A successful call says nothing about whether the property exists: the value is 0 for any
  // property number.
  if (v == nullptr) return err(self, Error_BadArgument);
  *v = 0;
  return nullptr;
}
// Reports success for any input, the null wrapper included.
IErrorClass *IDataProviderClass_setPropertyInteger(IDPB *, int, int32_t) { return nullptr; }
// The output is cleared and success returned, so callers must expect a null string together with a
// null error.
IErrorClass *IDataProviderClass_getPropertyString(IDPB *self, int, void *, char **v) {
  if (v == nullptr) return err(self, Error_BadArgument);
  *v = nullptr;
  return nullptr;
}
// A null string is refused; another one is accepted and then dropped, so reading the property back
// still gives null.
IErrorClass *IDataProviderClass_setPropertyString(IDPB *self, int, const char *v) { return v == nullptr ? err(self, Error_BadArgument) : nullptr; }
// Behaves like the string getter: success with a null blob.
IErrorClass *IDataProviderClass_getPropertyBlob(IDPB *self, int, void **v) {
  if (v == nullptr) return err(self, Error_BadArgument);
  *v = nullptr;
  return nullptr;
}
// Only the pointer is tested. The length is ignored, so a length of 0 with a valid pointer is
// accepted.
IErrorClass *IDataProviderClass_setPropertyBlob(IDPB *self, int, int32_t, const void *b) { return b == nullptr ? err(self, Error_BadArgument) : nullptr; }

// Six slots of its own, 16 with the common ones.
static void fillDataProvider(void *table) {
  fillBase(table);
  IDataProvider_Methods *t = (IDataProvider_Methods *)table;
  t->getPropertyInteger = IDataProviderClass_getPropertyInteger;
  t->setPropertyInteger = IDataProviderClass_setPropertyInteger;
  t->getPropertyString = IDataProviderClass_getPropertyString;
  t->setPropertyString = IDataProviderClass_setPropertyString;
  t->getPropertyBlob = IDataProviderClass_getPropertyBlob;
  t->setPropertyBlob = IDataProviderClass_setPropertyBlob;
}

// Adapts a typed engine constructor to CreateImplFn. The address of the base is taken only from a
// non-null object. The object is passed out even when fn reports an error, so that makeInterface
// can have the destructor dispose of it.
#define CREATE(name, T, fn)                                                                             \
  static int name(DataProviderContext *c, DataProvider_Base **out) {                                           \
    T *o = nullptr;                                                                                     \
    int e = fn(c, &o);                                                                                  \
    *out = o != nullptr ? &o->base : nullptr;                                                           \
    return e;                                                                                           \
  }
// These adapters are what the _new functions give to makeInterface, one for each engine type.
CREATE(makeDataSource, DataProvider_DataSource, DataProvider_DataSource_create)
CREATE(makeConnection, DataProvider_Connection, DataProvider_Connection_create)
CREATE(makeStatement, DataProvider_Statement, DataProvider_Statement_create)
CREATE(makeResultSet, DPResultSet, DataProvider_ResultSet_create)
CREATE(makeRow, DPRow, DataProvider_Row_create)
CREATE(makeMetaData, DataProvider_MetaData, DataProvider_MetaData_create)
CREATE(makeProvider, DataProvider_DataProvider, DataProvider_DataProvider_create)

/* ---- the manager ------------------------------------------------------------------------- */

IUnknownBaseClass *IDataProviderMgrClass_queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  // The manager answers to the component interface as well as to its own id and to 0. Success adds
  // a reference for the caller.
  if (o == nullptr || (id != 0 && id != IComponent_ID && id != IDataProviderMgr_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}
// Hands out a duplicate, so the manager's own string stays with the manager, whose destructor
// frees it.
char *IDataProviderMgrClass_getName(IUnknownBaseClass *o) { return Component_strdup(((IDataProviderMgrClass *)o)->name); }
InterfaceID IDataProviderMgrClass_getID(IUnknownBaseClass *) { return IDataProviderMgr_ID; }
// Installed in the registration sink by IDataProviderMgrClass_new. The manager needs to be
// registered for component events but does nothing when one arrives.
void IDataProviderMgrClass_onComponentRegister(IComponentRegistrationEventClass *, IUnknownBaseClass *, int) {}

IErrorClass *IDataProviderMgrClass_initialise(IUnknownBaseClass *o, IComponentMgrClass *cm) {
  IDataProviderMgrClass *m = (IDataProviderMgrClass *)o;
  // A missing component manager is reported as a memory error, not as a bad argument.
  if (cm == nullptr) return IError_createNoMemError(o != nullptr ? o->context : nullptr);
  // The flag 1 registers the sink; the destructor passes 0 to undo it. Registration comes before
  // the field is changed, so a failure leaves the earlier component manager in place.
  IErrorClass *e = ComponentManager_registerForEvents(cm, (IUnknownBaseClass *)m->registrationSink, 1);
  if (e != nullptr) return e;
  IUnknown_release(m->componentManager);
  m->componentManager = cm;
  // The manager keeps its own reference, because its destructor still needs the component manager
  // to unregister the sink.
  IUnknown_addRef(cm);
  return nullptr;
}

// The manager's state cannot be saved: the call fails with error 9 in each case, and restore gives
// the same answer.
IErrorClass *IDataProviderMgrClass_save(IUnknownBaseClass *o) { return IError_createError(o != nullptr ? o->context : nullptr, 9); }
IErrorClass *IDataProviderMgrClass_restore(IUnknownBaseClass *o) { return IDataProviderMgrClass_save(o); }
// Succeeds without doing anything. Wrappers are not tracked by the manager; they end when their
// last reference is released.
IErrorClass *IDataProviderMgrClass_deleteDataProvider(IDataProviderMgrClass *) { return nullptr; }
IErrorClass *IDataProviderMgrClass_enumerateDataProviders(IDataProviderMgrClass *) { return nullptr; }

// Three base slots, five component slots and three manager slots: the 11 that
// IDataProviderMgrClass_new asks for.
static void fillManager(void *table) {
  IDataProviderMgr_Methods *t = (IDataProviderMgr_Methods *)table;
  t->component.unknown.queryInterface = IDataProviderMgrClass_queryInterface;
  t->component.unknown.addRef = IUnknownBaseClass_addRef;
  t->component.unknown.release = IUnknownBaseClass_release;
  t->component.getName = IDataProviderMgrClass_getName;
  t->component.getID = IDataProviderMgrClass_getID;
  t->component.initialise = IDataProviderMgrClass_initialise;
  t->component.save = IDataProviderMgrClass_save;
  t->component.restore = IDataProviderMgrClass_restore;
  t->createDataProvider = IDataProviderMgrClass_createDataProvider;
  t->deleteDataProvider = IDataProviderMgrClass_deleteDataProvider;
  t->enumerateDataProviders = IDataProviderMgrClass_enumerateDataProviders;
}

/* ---- the shared slots -------------------------------------------------------------------- */

IUnknownBaseClass *IDataProviderBaseClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // This version is the one fillBase installs, so a query through the table answers to 0 and the
  // common base id, not to the class's own id. The per-class versions further down answer to the
  // class id.
  if (self == nullptr || (id != 0 && id != DataProviderInterfaceID_Base)) return nullptr;
  IUnknownBaseClass_addRef(self);
  return self;
}

// Gives 0 once the engine object is gone, even though the id is still stored in the base.
InterfaceID IDataProviderBaseClass_getInterfaceID(IDataProviderBaseClass *self) {
  return self != nullptr && self->implementation != nullptr ? self->base.interfaceId : 0;
}

int32_t IDataProviderBaseClass_getID(IDataProviderBaseClass *self) { return self != nullptr ? self->dataProviderId : 0; }
// The parent is returned without adding a reference, so the caller must not release it on that
// account.
IUnknownBaseClass *IDataProviderBaseClass_getParent(IDataProviderBaseClass *self) {
  return self != nullptr ? self->parent : nullptr;
}

IErrorClass *IDataProviderBaseClass_getProperty(IDataProviderBaseClass *self, int number, int32_t *value) {
  // Cleared first so that a refused call leaves 0 where the caller passed a pointer.
  if (value != nullptr) *value = 0;
  // Property 0 is the only one known here. It is read from the engine object's value named
  // "transaction" and converted to an integer.
  if (self == nullptr || self->implementation == nullptr || number != 0 || value == nullptr)
    return err(self, Error_BadArgument);
  *value = DataProvider_Base_Internal_convertToInt(
      DataProvider_Base_Internal_getValue(self->implementation, "transaction"));
  return nullptr;
}

// Checks the wrapper, then accepts any property and value without storing them.
IErrorClass *IDataProviderBaseClass_setProperty(IDataProviderBaseClass *self, int, intptr_t) {
  return self == nullptr || self->implementation == nullptr ? err(self, Error_BadArgument) : nullptr;
}

// Adds events to a handler, creating its registration on first use. Registering the same handler
// again extends the existing record and takes no second reference. If a step fails, what this call
// created is taken back.
IErrorClass *IDataProviderBaseClass_registerEventHandler(IDataProviderBaseClass *self, void *spare, uint32_t maskLow,
                                                         uint32_t maskHigh, IDataProviderBaseEventClass *handler) {
  if (self == nullptr || self->implementation == nullptr) return err(self, Error_BadArgument);
  // Joins the two halves into one 64-bit mask: high = 1 and low = 2 give 0x100000002.
  uint64_t mask = ((uint64_t)maskHigh << 32) | maskLow;
  // A zero mask or a null handler means removal. Mask 0 with a handler becomes 7, which drops that
  // handler's registration; mask 0 without one removes them all. A null handler with a mask of,
  // say, 3 is passed on as 3 and refused there.
  if (mask == 0 || handler == nullptr)
    return IDataProviderBaseClass_deregisterEventHandler(self, spare, mask == 0 ? 7 : maskLow, maskHigh, handler);
  // Remembers whether the list was created by this call, because only then may the failure paths
  // destroy it.
  bool madeCollection = false;
  if (self->handlers == nullptr) {
    if ((self->handlers = Collection_create(self->base.context)) == nullptr) return err(self, Error_OutOfMemory);
    madeCollection = true;
  }
  IDataProvider_HandlerRegistration *r = findRegistration(self, handler);
  bool made = false;
  if (r == nullptr) {
    r = (IDataProvider_HandlerRegistration *)Pal_Mem_calloc(1, sizeof *r);
    // If the record was allocated but could not be added, it is freed here. No reference on the
    // handler has been taken yet, so there is none to give back.
    if (r == nullptr || Collection_add(self->handlers, r) != 0) {
      Pal_Mem_free(r);
      if (madeCollection) {
        Collection_destroy(self->handlers);
        self->handlers = nullptr;
      }
      return err(self, Error_OutOfMemory);
    }
    r->owner = self;
    r->handler = handler;
    // The registration owns this reference; destroyRegistration or the rollback below returns it.
    IUnknown_addRef(handler);
    made = true;
  }
  // Comes last because the engine may use the record as soon as it has the target, and owner and
  // handler must be set by then.
  int e = setTarget(r, mask, 1);
  // A record that existed before this call is kept even though the new events could not be added,
  // since its earlier events still depend on it.
  if (e != 0 && made) {
    Collection_remove(self->handlers, r);
    IUnknown_release(r->handler);
    Pal_Mem_free(r);
    if (madeCollection) {
      Collection_destroy(self->handlers);
      self->handlers = nullptr;
    }
  }
  return err(self, e);
}

IErrorClass *IDataProviderBaseClass_deregisterEventHandler(IDataProviderBaseClass *self, void *, uint32_t maskLow,
                                                           uint32_t maskHigh, IDataProviderBaseEventClass *handler) {
  if (self == nullptr || self->implementation == nullptr) return err(self, Error_BadArgument);
  uint64_t mask = ((uint64_t)maskHigh << 32) | maskLow;
  // Without a handler the call concerns all of them, so just 7 and 0 are accepted as masks. A
  // partial mask is refused and not applied to each handler. Having no handlers at all still
  // counts as success.
  if (handler == nullptr) {
    if (mask != 7 && mask != 0) return err(self, Error_BadArgument);
    removeEventHandlers(self);
    return nullptr;
  }
  // For a named handler, mask 0 finds nothing on purpose and ends in an error, as does a handler
  // that was never registered.
  IDataProvider_HandlerRegistration *r = mask != 0 ? findRegistration(self, handler) : nullptr;
  if (r == nullptr) return err(self, Error_BadArgument);
  // Mask 7 removes the whole record. It must leave the collection before it is destroyed, or the
  // list would keep a dangling pointer.
  if (mask == 7) {
    Collection_remove(self->handlers, r);
    destroyRegistration(r);
    return nullptr;
  }
  // Other masks take just those events away. The record and its reference on the handler remain,
  // so the handler still has to be removed with mask 7 or with the wrapper.
  return err(self, setTarget(r, mask, 0));
}

// The engine's entry point for events; the first argument is the registration that setTarget
// stored. The return value is 1 for an event passed on, 0 for one ignored, and for validation the
// handler's own verdict.
int IDataProviderBaseClass_onEventHandler(void *registration, DataProvider_Base *, DataProvider_Event *e) {
  IDataProvider_HandlerRegistration *r = (IDataProvider_HandlerRegistration *)registration;
  // Kinds with a bit in the upper half are ignored: 0x100000000 >> 32 is 1, so such an event
  // returns 0 before the lock is asserted.
  if (r == nullptr || r->handler == nullptr || (e->kind >> 32) != 0) return 0;
  Comp_mutexHeldAssert(r->owner->base.context, 1);
  switch (e->kind) {
  case DataProvider_Event_DataChanged:
    IDataProviderBaseEventClass_onDataChanged(r->handler, e->reason, e->argument, e->row, e->column);
    return 1;
  case DataProvider_Event_Validate:
    // Unlike the other two, this result matters to the engine, so the sink's answer is returned
    // unchanged.
    return IDataProviderBaseEventClass_onValidate(r->handler, e->reason, e->row, e->column);
  case DataProvider_Event_Transform:
    // The handler answers through the accepted pointer and the extra pointers, not through the
    // return value.
    IDataProviderBaseEventClass_onTransform(r->handler, e->row, e->column, e->accepted, e->extra[0], e->extra[1],
                                            e->extra[2]);
    return 1;
  default:
    return 0;
  }
}

// Returns 1 for success and 0 for failure, the reverse of the engine codes used elsewhere. The
// data pointer is only tested for null; the context is taken from the base, which must already
// have it.
int IDataProviderBaseClass_initialiseData(IDataProviderBaseClass *self, void *data) {
  if (data == nullptr) return 0;
  // Installs the common destructor for the wrapper classes; they add no clean-up of their own.
  self->base.destructor = IDataProviderBaseClass_destructor;
  self->implementation = nullptr;
  self->dataProviders = DataProviderContext_getContext(self->base.context);
  return 1;
}

// Here the context argument only has to be non-null; the call's result comes from the engine's
// initialisation. The caller owns the returned error, if there is one.
IErrorClass *IDataProviderBaseClass_initialise(IDataProviderBaseClass *self, DataProviderContext *context) {
  if (self == nullptr || self->implementation == nullptr || context == nullptr) return err(self, Error_BadArgument);
  return err(self, DataProvider_Base_init());
}

void IDataProviderBaseClass_setDataProviderId(IDataProviderBaseClass *self, int32_t id) {
  if (self != nullptr) self->dataProviderId = id;
}

void IDataProviderBase_setRunTimeContext(IDataProviderBaseClass *self, DataProviderRunTimeContext *runTimeContext) {
  // The pointer is borrowed: the manager's destructor finalises the run-time context, and the
  // wrapper's destructor leaves it alone.
  if (self != nullptr && self->implementation != nullptr) self->runTimeContext = runTimeContext;
}

void IDataProviderBaseClass_destructor(IUnknownBaseClass *object) {
  IDataProviderBaseClass *self = (IDataProviderBaseClass *)object;
  // Handlers go first, while the engine object still exists, because removing a target needs it.
  // Destroying the engine object first would leave the registrations with a pointer to freed
  // memory.
  removeEventHandlers(self);
  if (self->handlers != nullptr) Collection_destroy(self->handlers);
  self->handlers = nullptr;
  DataProvider_Base_destroy(self->implementation);
  // A cleared pointer makes the methods that test implementation refuse the object from here on.
  // The wrapper's memory is not freed here.
  self->implementation = nullptr;
}

/* ---- the event sink --------------------------------------------------------------------- */

IDataProviderBaseEventClass *IDataProviderBaseEventClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IDataProviderBaseEventClass *s = (IDataProviderBaseEventClass *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return nullptr;
  s->table[0] = (void *)IUnknownBaseClass_queryInterface;
  s->table[1] = (void *)IUnknownBaseClass_addRef;
  s->table[2] = (void *)IUnknownBaseClass_release;
  // The order of these slots is the interface: three base methods, then data changed, validate and
  // transform. The count of 6 set below must match.
  s->table[3] = (void *)IDataProviderBaseEventClass_onDataChanged;
  s->table[4] = (void *)IDataProviderBaseEventClass_onValidate;
  s->table[5] = (void *)IDataProviderBaseEventClass_onTransform;
  s->base.methodTable = (IUnknown_Methods *)s->table;
  s->base.methodCount = 6;
  s->base.refCount = 1;
  s->base.interfaceId = DataProviderInterfaceID_EventSink;
  s->base.destructor = IDataProviderBaseEventClass_destructor;
  s->base.context = ctx;
  // The sink keeps its own address, the thunk and the cleanup function in fields because the queue
  // is given pointers to them, not their values.
  s->self = s;
  s->thunk = (UE2Event_Fn)dataChangedThunk;
  s->cleanup = (UE2Event_Fn)IDataProviderBaseEventClass_onDataChangedDestroy;
  if (Pal_Thread_mutexInit(ctx, &s->base.mutex) != 0 || UE2Event_SyncData_initialise(ctx, &s->guard) != 0) {
    Pal_Mem_free(s);
    return nullptr;
  }
  return s;
}

// A data source's sink is an ordinary provider sink; only the constructor's name differs.
IDataProviderBaseEventClass *IDataSourceEventClass_new(Kelda_Context *ctx) { return IDataProviderBaseEventClass_new(ctx); }

void IDataProviderBaseEventClass_destructor(IUnknownBaseClass *sink) {
  // Ends the guard that onValidate and onTransform take around their callbacks.
  UE2Event_SyncData_finalise(&((IDataProviderBaseEventClass *)sink)->guard);
}

// Cleanup for a queued event. The queued arguments are plain words that own nothing, so there is
// nothing to free.
void IDataProviderBaseEventClass_onDataChangedDestroy(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}

// Puts the event on the UE2 queue; the client's callback is reached through dataChangedThunk and
// not called from here. Validation and transformation need an answer and therefore call straight
// through.
void IDataProviderBaseEventClass_onDataChanged(IDataProviderBaseEventClass *s, int32_t reason, int32_t argument,
                                               int32_t row, int32_t column) {
  if (s == nullptr || s->handle == nullptr || s->dataChanged == nullptr) return;
  // Events are dropped without notice while the client is closing and, by the next test, when the
  // application's state is not 0.
  if (s->client != nullptr && s->client->closing) return;
  if (UE2Application_getState(s->application) != 0) return;
  // The application, the handle and four numbers fill the queue's six words. The guard goes along
  // with them, as does the sink.
  UE2Event_queue6(s->base.context, &s->base, &s->cleanup, &s->thunk, (uintptr_t)s->application,
                  (uintptr_t)s->handle, (uintptr_t)reason, (uintptr_t)argument, (uintptr_t)row, (uintptr_t)column,
                  &s->guard, &s->self);
}

// Calls the client directly and returns its verdict. Without a handle or a callback the answer is
// 0, and the same holds for a guard already marked destroyed.
int IDataProviderBaseEventClass_onValidate(IDataProviderBaseEventClass *s, int32_t reason, int32_t row,
                                           int32_t column) {
  if (s == nullptr || s->handle == nullptr || s->validate == nullptr) return 0;
  int verdict = 0;
  UE2Event_SyncData_lock(&s->guard, 1);
  // The flag is tested under the lock, and the lock is held until the callback returns, so the
  // test and the call belong together. Testing it before locking would leave a gap between them.
  if (!s->guard.destroyed) verdict = s->validate(s->application, s->handle, reason, row, column, s->validateData);
  UE2Event_SyncData_lock(&s->guard, 0);
  return verdict;
}

// Works like onValidate, but the client replies through the pointers it is given. If the callback
// is skipped they are left untouched, so the sender must set them to defaults beforehand.
void IDataProviderBaseEventClass_onTransform(IDataProviderBaseEventClass *s, int32_t row, int32_t column, int *accepted,
                                             void *a1, void *a2, void *a3) {
  if (s == nullptr || s->handle == nullptr || s->transform == nullptr) return;
  UE2Event_SyncData_lock(&s->guard, 1);
  if (!s->guard.destroyed) s->transform(s->application, s->handle, row, column, accepted, a1, a2, a3, s->transformData);
  UE2Event_SyncData_lock(&s->guard, 0);
}

/* ---- per-class initialise, destructor and queryInterface ------------------------------------ */

IErrorClass *IDataSourceClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
// The per-class destructors pass straight to the common one.
void IDataSourceClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
// Answers to 0 and to the data source id, with a new reference; the classes below do the same with
// their own ids.
IUnknownBaseClass *IDataSourceClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_DataSource);
}
IErrorClass *IConnectionClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IConnectionClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IConnectionClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_Connection);
}
IErrorClass *IStatementClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IStatementClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IStatementClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_Statement);
}
IErrorClass *IResultSetClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IResultSetClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IResultSetClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_ResultSet);
}
IErrorClass *IRowClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IRowClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IRowClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_Row);
}
IErrorClass *IMetaDataClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IMetaDataClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IMetaDataClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_MetaData);
}
IErrorClass *IDataProviderClass_initialise(IDataProviderBaseClass *self) {
  return self == nullptr ? IError_createError(nullptr, Error_BadArgument) : nullptr;
}
void IDataProviderClass_destructor(IUnknownBaseClass *self) { IDataProviderBaseClass_destructor(self); }
IUnknownBaseClass *IDataProviderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  return classQuery(self, id, DataProviderInterfaceID_DataProvider);
}

/* ---- the classes ------------------------------------------------------------------------- */

IDataProviderBaseClass *IDataSourceClass_new(Kelda_Context *ctx) {
  // The data source is the one class whose table is shared through the registry. It has the ten
  // common slots and eight of its own.
  return makeInterface(ctx, DataProviderInterfaceID_DataSource, 18, fillDataSource, makeDataSource, true, IDataSourceClass_initialise);
}
IDataProviderBaseClass *IConnectionClass_new(Kelda_Context *ctx) {
  // From here on the table lies inside the object, so the count decides how much memory is
  // reserved behind it. A count below what the fill function writes would make it write past the
  // end of the block.
  return makeInterface(ctx, DataProviderInterfaceID_Connection, 15, fillConnection, makeConnection, false, IConnectionClass_initialise);
}
IDataProviderBaseClass *IStatementClass_new(Kelda_Context *ctx) {
  return makeInterface(ctx, DataProviderInterfaceID_Statement, 14, fillStatement, makeStatement, false, IStatementClass_initialise);
}
IDataProviderBaseClass *IResultSetClass_new(Kelda_Context *ctx) {
  // The largest table; with 8-byte slots its 50 entries take 400 bytes per result set.
  return makeInterface(ctx, DataProviderInterfaceID_ResultSet, 50, fillResultSet, makeResultSet, false, IResultSetClass_initialise);
}
IDataProviderBaseClass *IRowClass_new(Kelda_Context *ctx) {
  return makeInterface(ctx, DataProviderInterfaceID_Row, 38, fillRow, makeRow, false, IRowClass_initialise);
}
IDataProviderBaseClass *IMetaDataClass_new(Kelda_Context *ctx) {
  return makeInterface(ctx, DataProviderInterfaceID_MetaData, 13, fillMetaData, makeMetaData, false, IMetaDataClass_initialise);
}
IDataProviderBaseClass *IDataProviderClass_new(Kelda_Context *ctx) {
  // This object is what the data source's register functions hand out.
  return makeInterface(ctx, DataProviderInterfaceID_DataProvider, 16, fillDataProvider, makeProvider, false, IDataProviderClass_initialise);
}

// Returns an object's table in its concrete type. The stored interface id is compared first,
// because the cast is right only for that class; a null object or another class gives null.
#define METHODS(fn, T, id)                                                                               \
  T *fn(IDataProviderBaseClass *o) { return o != nullptr && o->base.interfaceId == id ? (T *)o->base.methodTable : nullptr; }
// For instance, IDataSource_methods on a connection returns null, since the ids differ.
METHODS(IDataSource_methods, IDataSource_Methods, DataProviderInterfaceID_DataSource)
METHODS(IConnection_methods, IConnection_Methods, DataProviderInterfaceID_Connection)
METHODS(IStatement_methods, IStatement_Methods, DataProviderInterfaceID_Statement)
METHODS(IMetaData_methods, IMetaData_Methods, DataProviderInterfaceID_MetaData)
METHODS(IResultSet_methods, IResultSet_Methods, DataProviderInterfaceID_ResultSet)
METHODS(IRow_methods, IRow_Methods, DataProviderInterfaceID_Row)

/* ---- the manager ------------------------------------------------------------------------- */

IDataProviderMgrClass *IDataProviderMgrClass_new(Kelda_Context *ctx) {
  // Builds the manager without its data provider context, which DataProviderManager_create adds.
  // Used alone, the manager could not yet make wrappers.
  IDataProviderMgrClass *m = (IDataProviderMgrClass *)IUnknownBaseClass_new(
      ctx, sizeof(IDataProviderMgrClass), IDataProviderMgr_ID, 11, fillManager, IDataProviderMgrClass_destructor);
  if (m == nullptr) return nullptr;
  m->name = Component_strdup("DataProvider Manager");
  // The sink is given the manager as its owner, and its callback slot is then pointed at the
  // manager's empty handler.
  m->registrationSink = IComponentRegistrationEventClass_create(ctx, IDataProviderMgr_ID, &m->base);
  if (m->registrationSink != nullptr)
    ((IComponentRegistration_Methods *)m->registrationSink->sink.base.methodTable)->onComponentRegister =
        IDataProviderMgrClass_onComponentRegister;
  // The run-time context is attempted only when the name and the sink exist. A failure in any of
  // the three releases the manager and raises the out-of-memory flag.
  if (m->name == nullptr || m->registrationSink == nullptr ||
      DataProviderRunTimeContext_initialise(ctx, nullptr, &m->runTimeContext) != 0) {
    IUnknownBaseClass_release(&m->base);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  return m;
}

void IDataProviderMgrClass_destructor(IUnknownBaseClass *o) {
  IDataProviderMgrClass *m = (IDataProviderMgrClass *)o;
  Pal_Mem_free(m->name);
  // Both contexts end with the manager, and wrappers only borrow them, so wrappers should be
  // released before the manager goes.
  DataProviderRunTimeContext_finalise(m->runTimeContext);
  DataProviderContext_finalise(m->dataProviders);
  if (m->registrationSink != nullptr) {
    // The sink is taken off the component manager before it is released, so that no event is sent
    // to a freed sink. An error from this step is released at once, as nobody could receive it.
    if (m->componentManager != nullptr)
      IUnknown_release(ComponentManager_registerForEvents(m->componentManager,
                                                          (IUnknownBaseClass *)m->registrationSink, 0));
    IUnknownBaseClass_release(&m->registrationSink->sink.base);
  }
  // Last, because the unregistering above still uses the component manager.
  IUnknown_release(m->componentManager);
}

// Makes the manager together with its data provider context and returns an engine code instead of
// an error object. The output stays null unless both succeed.
int DataProviderManager_create(Kelda_Context *ctx, IDataProviderMgrClass **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  IDataProviderMgrClass *m = IDataProviderMgrClass_new(ctx);
  // A null manager is reported as lack of memory, whatever the reason for it was.
  if (m == nullptr) return Error_OutOfMemory;
  int e = DataProviderContext_initialise(ctx, &m->dataProviders);
  if (e != 0) {
    IUnknownBaseClass_release(&m->base);
    return e;
  }
  // The back link that managerOf and IDataProviderMgrClass_get follow. Without it, calls that
  // yield new objects refuse. It takes no reference, so the context does not keep the manager
  // alive.
  m->dataProviders->manager = m;
  *out = m;
  return 0;
}

IDataProviderBaseClass *IDataProviderMgrClass_createDataProvider(IDataProviderMgrClass *m, InterfaceID id,
                                                                 int32_t dataProviderId) {
  // The one place where wrappers of all seven classes are made. The caller must hold the component
  // lock and owns the returned reference.
  if (m == nullptr) return nullptr;
  Comp_mutexHeldAssert(m->base.context, 1);
  // The upper part of the id names the family: 0x1090000 >> 16 is 0x109 and passes, while
  // 0x1030000 gives 0x103 and is refused. The switch then accepts only the ids it lists.
  if ((id >> 16) != 0x109) return nullptr;
  IDataProviderBaseClass *(*make)(Kelda_Context *) = nullptr;
  switch (id) {
  case DataProviderInterfaceID_DataSource: make = IDataSourceClass_new; break;
  case DataProviderInterfaceID_Connection: make = IConnectionClass_new; break;
  case DataProviderInterfaceID_Statement: make = IStatementClass_new; break;
  case DataProviderInterfaceID_ResultSet: make = IResultSetClass_new; break;
  case DataProviderInterfaceID_Row: make = IRowClass_new; break;
  case DataProviderInterfaceID_MetaData: make = IMetaDataClass_new; break;
  case DataProviderInterfaceID_DataProvider: make = IDataProviderClass_new; break;
  default: return nullptr;
  }
  IDataProviderBaseClass *o = make(m->base.context);
  if (o == nullptr) return nullptr;
  // The id and the run-time context are set before the initialise calls so that those can rely on
  // them.
  IDataProviderBaseClass_setDataProviderId(o, dataProviderId);
  IDataProviderBase_setRunTimeContext(o, m->runTimeContext);
  // An error from the common initialisation is released and ignored; only the class's own
  // initialise can make the creation fail.
  IUnknown_release(IDataProviderBaseClass_initialise(o, m->dataProviders));
  IErrorClass *e = o->initialise(o);
  if (e != nullptr) {
    // The caller learns of the failure through the null result alone, so the error and the new
    // object are both released here.
    IUnknown_release(e);
    IUnknown_release(o);
    return nullptr;
  }
  return o;
}

IDataProviderMgrClass *IDataProviderMgrClass_get(Kelda_Context *ctx) {
  // Finds the manager of a context without creating one: null means that none was made. The
  // pointer comes without a reference of its own, so callers must not release it.
  DataProviderContext *c = DataProviderContext_getContext(ctx);
  return c != nullptr ? (IDataProviderMgrClass *)c->manager : nullptr;
}
