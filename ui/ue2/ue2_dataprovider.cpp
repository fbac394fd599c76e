/*
 * Gives applications one handle record over the engine's data-provider interfaces: sources,
 * connections, statements, metadata, result sets and rows. A call checks the handle, takes the
 * engine's component lock, goes through the interface's method table and turns the interface error
 * into a client error, with null as success. Calls that yield another interface wrap it in a new
 * handle of the same application, so work runs from a source to a connection, a statement, a
 * result set and a row. Event handlers live in a sink made on first use, which destruction must
 * detach before the interface is released.
 */
#include "ui/ue2/ue2_dataprovider.h"

#include <stdarg.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"

// All six kinds share this one record, so the kind-specific functions differ only in their names,
// the interface methods they call and the function pointers stored in the handle.
typedef UE2DataProviderBase Handle;

namespace {

// The client supplies the engine context and error reporting, the application owns any handles
// wrapped later, and the interface takes the calls. A handle lacking one of them is refused before
// a lock is taken.
bool valid(Handle *h) { return h != nullptr && h->client != nullptr && h->application != nullptr && h->interface != nullptr; }

// Accepts null, because this is the answer for a handle that may not exist; the error then carries
// no client.
UE2Error *badHandle(Handle *h) {
  return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, UE2Error_InvalidHandle);
}
// Reads h->client without a test, so call it only once the handle is known not to be null,
// normally after valid has passed.
UE2Error *badArgument(Handle *h) { return UE2Error_createErrorNum(h->client, UE2Error_BadArgument); }

// The context whose component lock guards the interface calls. The client must not be null, so the
// teardown and getInterface paths test it first.
Kelda_Context *engineOf(Handle *h) { return h->client->engine; }

// Tests the inner application pointer as well as the record and its client, since a data source is
// created before any handle exists that valid could check.
bool validApplication(UE2Application *app) {
  return app != nullptr && app->client != nullptr && app->application != nullptr;
}

// The shape of the generated create functions, which lets wrap build whichever kind of handle the
// caller names.
typedef UE2Error *(*WrapFn)(UE2Application *, IDataProviderBaseClass *, Handle **);

// Wraps an interface a call returned in a new handle of the caller's
// application; the interface is released when that fails.
UE2Error *wrap(Handle *h, IDataProviderBaseClass *interface, Handle **out, WrapFn create) {
  // The create function stores the interface without adding a reference, so on success the
  // reference the call returned now belongs to the new handle.
  UE2Error *e = create(h->application, interface, out);
  // Both an error and a missing handle leave that reference without an owner, so it is dropped
  // under the lock. A missing handle with no error is reported as out of memory.
  if (e != nullptr || *out == nullptr) {
    Comp_lock(engineOf(h));
    IUnknown_release(interface);
    Comp_unlock(engineOf(h));
    if (e == nullptr) e = UE2Error_createOutOfMemory(h->client);
  }
  return e;
}

// Creates the sink once per handle and reuses it for every event. Null means that the handle has
// no factory or that the factory made nothing; setHandler reports either as out of memory.
IDataProviderBaseEventClass *makeSink(Handle *h) {
  if (h->sink != nullptr) return h->sink;
  if (h->sinkFactory == nullptr || (h->sink = h->sinkFactory(engineOf(h))) == nullptr) return nullptr;
  h->sink->client = h->client;
  h->sink->application = h->application;
  // A plain back pointer that adds nothing to the handle's reference count. destroyHandle clears
  // it before the record is freed, because others may still hold the sink.
  h->sink->handle = h;
  return h->sink;
}

// Stores a handler in the sink, then registers the sink for mask (or takes
// it off for that mask when the handler is null).
UE2Error *setHandler(Handle *h, uint32_t mask, UE2Event_Fn handler, void *userData) {
  // The sink is created even when the handler is null, so clearing a handler that was never set
  // still makes a sink and asks the interface to deregister it.
  if (!valid(h)) return badHandle(h);
  IDataProviderBaseEventClass *s = makeSink(h);
  if (s == nullptr) return UE2Error_createOutOfMemory(h->client);
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  // This extra reference keeps the sink alive through the steps below, where the component lock is
  // released and taken again. It is given back after the registration call.
  IUnknownBaseClass_addRef(&s->base);
  Comp_unlock(ctx);
  // The guard is taken only after the component lock is released, so the two are not nested here.
  // Under it a handler and its user data change as a pair, and a reader holding the guard can't
  // see one without the other.
  UE2Event_SyncData_lock(&s->guard, 1);
  // The mask selects the slot and also the type the generic function pointer is cast back to, so
  // callers must pair each mask with its own handler type. Any mask other than the first two lands
  // in the transform slot.
  switch (mask) {
  case DataProvider_Event_DataChanged:
    s->dataChanged = (UE2DataProvider_DataChangedHandler)handler;
    s->dataChangedData = userData;
    break;
  case DataProvider_Event_Validate:
    s->validate = (UE2DataProvider_ValidateHandler)handler;
    s->validateData = userData;
    break;
  default:
    s->transform = (UE2DataProvider_TransformHandler)handler;
    s->transformData = userData;
    break;
  }
  UE2Event_SyncData_lock(&s->guard, 0);
  Comp_lock(ctx);
  IDataProviderBase_Methods *t = (IDataProviderBase_Methods *)h->interface->base.methodTable;
  // The handler is stored before the sink is registered, so an event arriving straight after
  // registration finds it in place. A null handler deregisters this mask only; handlers set for
  // other masks keep their registration.
  IErrorClass *e = handler != nullptr ? t->registerEventHandler(h->interface, nullptr, mask, 0, s)
                                      : t->deregisterEventHandler(h->interface, nullptr, mask, 0, s);
  IUnknownBaseClass_release(&s->base);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

// Returns the handle's own pointer without adding a reference, so it is good only while the handle
// holds the interface. It tests for null itself rather than through valid, so a handle without an
// application can still answer.
IDataProviderBaseClass *getInterfaceLocked(Handle *h) {
  if (h == nullptr) return nullptr;
  Kelda_Context *ctx = h->client != nullptr ? engineOf(h) : nullptr;
  Comp_lock(ctx);
  IDataProviderBaseClass *i = h->interface;
  Comp_unlock(ctx);
  return i;
}

void destroyHandle(Handle *h) {
  // The count starts at 1 and each destroy call takes one off: with 2 references the first call
  // leaves 1 and returns, and the second reaches 0 and tears the handle down.
  if (h == nullptr || --h->references > 0) return;
  // Must come before the teardown, which frees the handle: a sink that outlives it through another
  // reference would otherwise keep a pointer to freed memory.
  if (h->sink != nullptr) h->sink->handle = nullptr;
  UE2DataProviderBase_destroyInternal(h);
}

// Makes a handle around an interface the caller keeps. Unlike createInternal it adds its own
// reference, so the caller's reference is untouched and must still be released by the caller. Null
// stands for a null argument or a failed allocation, with no error object to tell them apart.
Handle *fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface,
                      IDataProviderBaseClass *(*getInterface)(Handle *), void (*destroy)(Handle *)) {
  if (client == nullptr || interface == nullptr) return nullptr;
  Handle *h = (Handle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  Comp_lock(client->engine);
  IUnknown_addRef(interface);
  // The id is read once, under the lock, and kept in the handle, so getID later needs neither the
  // lock nor the interface.
  h->id = IDataProviderBaseClass_getID(interface);
  Comp_unlock(client->engine);
  h->interface = interface;
  h->references = 1;
  h->getInterface = getInterface;
  h->destroy = destroy;
  return h;
}

UE2Error *getProperty(Handle *h, int number, int32_t *value) {
  // Cleared before any check, so a caller that ignores the error reads 0 rather than an old value.
  if (value != nullptr) *value = 0;
  if (!valid(h)) return badHandle(h);
  // 60 is the highest number accepted and 61 gives the bad-argument error. There is no lower limit
  // here, so a negative number goes on to the interface.
  if (number > 60 || value == nullptr) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = ((IDataProviderBase_Methods *)h->interface->base.methodTable)->getProperty(h->interface, number, value);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

// Numbers are not range-checked as they are in getProperty; the interface decides what it accepts.
// The value is pointer-sized, so it can carry an integer or a pointer.
UE2Error *setProperty(Handle *h, int number, intptr_t value) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = ((IDataProviderBase_Methods *)h->interface->base.methodTable)->setProperty(h->interface, number, value);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

/* ---- data sources ------------------------------------------------------------------------ */

UE2Error *setSpecifier(Handle *h, const char *name, const char *prefix) {
  // Builds the specifier from a name that may or may not carry its prefix already. With the prefix
  // "ZIP:", a null or empty name gives "ZIP:", "a.zip" gives "ZIP:a.zip", and "ZIP:a.zip" is
  // copied unchanged rather than prefixed twice.
  if (prefix == nullptr) return badArgument(h);
  char *specifier = nullptr;
  size_t n = Pal_strlen(prefix);
  if (name == nullptr || name[0] == 0) specifier = Ustring_strdup(prefix);
  else if (Pal_strncmp(name, prefix, n) == 0) specifier = Ustring_strdup(name);
  else specifier = Ustring_strconcat(prefix, name, (const char *)nullptr);
  // All three branches allocate, so this one test covers them, and the single free after the call
  // suits whichever branch ran.
  if (specifier == nullptr) return UE2Error_createOutOfMemory(h->client);
  Comp_lock(engineOf(h));
  IErrorClass *e = IDataSource_methods(h->interface)->setSpecifier(h->interface, specifier);
  Comp_unlock(engineOf(h));
  Pal_Mem_free(specifier);
  return UE2Error_fromInterface(h->client, e);
}

// The common signature of the provider registration methods. They must all keep it, because
// createDataSource picks one by position and calls it through this type.
typedef IErrorClass *(*RegisterSlot)(IDataProviderBaseClass *, IDataProviderBaseClass **);

// Creates the data source, registers its provider, wraps it in a handle and sets the specifier, in
// that order. Each failure before the handle exists releases what was made so far.
UE2Error *createDataSource(UE2Application *app, const char *name, Handle **out, int slot, int32_t id,
                           const char *prefix) {
  if (out != nullptr) *out = nullptr;
  if (!validApplication(app)) return UE2Error_createErrorNum(app != nullptr ? app->client : nullptr, UE2Error_InvalidHandle);
  if (out == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  Kelda_Context *ctx = app->client->engine;
  // Held from the manager lookup through creation and registration, so no other holder of the lock
  // can come between them. Each exit below has to release it.
  Comp_lock(ctx);
  IDataProviderMgrClass *m = IDataProviderMgrClass_get(ctx);
  IDataProviderBaseClass *ds =
      m != nullptr ? IDataProviderMgrClass_createDataProvider(m, DataProviderInterfaceID_DataSource, id) : nullptr;
  // A missing manager and a failed creation are not told apart: both give the out-of-memory error.
  if (ds == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createOutOfMemory(app->client);
  }
  // Treats the method table from registerSqliteDataProvider onwards as an array of function
  // pointers. Slot 10 gives index 0, the SQLite entry itself, and slot 15 gives index 5, so the
  // table must keep these six entries adjacent and in slot order.
  RegisterSlot reg = ((RegisterSlot *)&IDataSource_methods(ds)->registerSqliteDataProvider)[slot - 10];
  IDataProviderBaseClass *provider = nullptr;
  IErrorClass *e = reg(ds, &provider);
  // The registration call hands back the provider, which isn't used here, so its reference is
  // dropped at once whether or not the call succeeded.
  IUnknown_release(provider);
  // Done before unlocking, since the release needs the lock and the data source has no handle yet
  // to own it.
  if (e != nullptr) IUnknown_release(ds);
  Comp_unlock(ctx);
  if (e != nullptr) return UE2Error_fromInterface(app->client, e);
  // On success the handle takes over the only reference held here, so the data source is released
  // by hand only when no handle came back.
  UE2Error *u = UE2DataSource_create(app, ds, out);
  if (u != nullptr || *out == nullptr) {
    Comp_lock(ctx);
    IUnknown_release(ds);
    Comp_unlock(ctx);
    return u != nullptr ? u : UE2Error_createOutOfMemory(app->client);
  }
  // Runs last because it needs the finished handle. If it fails, the error is returned while *out
  // still holds the new handle, which remains the caller's to destroy.
  return setSpecifier(*out, name, prefix);
}

} // namespace

/* ---- the base ---------------------------------------------------------------------------- */

UE2Error *UE2DataProviderBase_createInternal(UE2Application *application, InterfaceID, int size,
                                             IDataProviderBaseClass *(*getInterface)(Handle *),
                                             void (*destroy)(Handle *), UE2DataProvider_SinkFactory sinkFactory,
                                             IDataProviderBaseClass *interface, Handle **out) {
  // This check and the two failures after it return before the interface is stored, so the caller
  // still owns the reference it passed in; wrap and createDataSource rely on that to clean up.
  if (application == nullptr || application->client == nullptr)
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  if (out == nullptr) return UE2Error_createErrorNum(application->client, UE2Error_BadArgument);
  *out = nullptr;
  // The requested size can only enlarge the record: anything smaller than the handle is raised to
  // its size, so the fields set below always fit. Zeroed memory leaves the sink null until a
  // handler is first set.
  Handle *h = (Handle *)Pal_Mem_calloc(1, (size_t)size > sizeof(Handle) ? (size_t)size : sizeof(Handle));
  if (h == nullptr) return UE2Error_createOutOfMemory(application->client);
  h->client = application->client;
  h->application = application;
  h->references = 1;
  h->sinkFactory = sinkFactory;
  h->destroy = destroy;
  h->getInterface = getInterface;
  // Adopted without a new reference. A caller that wants to go on using its own must add one
  // before calling.
  h->interface = interface;
  *out = h;
  return nullptr;
}

// Tears the handle down whatever its reference count says; destroyHandle does the counting. The
// order matters: detach the sink from the interface, shut its guard, release the sink, release the
// interface, then free the record.
void UE2DataProviderBase_destroyInternal(Handle *h) {
  if (h == nullptr) return;
  Kelda_Context *ctx = h->client != nullptr ? engineOf(h) : nullptr;
  Comp_lock(ctx);
  // The sink must come off while the interface is still held. The call's result is an error object
  // that nobody will read, so it is released on the spot.
  if (h->sink != nullptr && h->interface != nullptr)
    IUnknown_release(((IDataProviderBase_Methods *)h->interface->base.methodTable)
                         ->deregisterEventHandler(h->interface, nullptr, 7, 0, h->sink));
  Comp_unlock(ctx);
  if (h->sink != nullptr) {
    // Calls still queued for the sink are skipped from now on.
    UE2Event_SyncData_destroy(&h->sink->guard);
    // The lock was dropped while the guard was destroyed and is taken again only for the release.
    // Only the handle's own reference goes, so a sink held elsewhere lives on with its guard
    // already shut.
    Comp_lock(ctx);
    IUnknownBaseClass_release(&h->sink->base);
    Comp_unlock(ctx);
  }
  Comp_lock(ctx);
  IUnknown_release(h->interface);
  Comp_unlock(ctx);
  Pal_Mem_free(h);
}

// Checks for null only and reads a stored field, so it takes no lock and works on a handle that
// valid would refuse.
UE2Error *UE2DataProviderBase_getID(Handle *h, int32_t *id) {
  if (h == nullptr) return badHandle(h);
  if (id == nullptr) return badArgument(h);
  *id = h->id;
  return nullptr;
}

// With one record for every kind, converting to the base type is the identity: no reference is
// added and null stays null.
Handle *UE2DataProviderBase_from(Handle *h) { return h; }
int UE2DataProviderBase_detachChild(void) { return 0; }

// Generates the functions each kind needs. The two constructors differ in ownership: create adopts
// the caller's reference, while fromInterface adds one. Both store the kind's own getInterface and
// destroy in the handle, so generic code can call them without knowing the kind. The 44 passed by
// create is only a minimum, as createInternal never allocates less than the record.
#define UE2_KIND_FUNCTIONS(Kind)                                                                         \
  IDataProviderBaseClass *Kind##_getInterface(Handle *h) { return getInterfaceLocked(h); }              \
  UE2Error *Kind##_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }           \
  void Kind##_destroy(Handle *h) { destroyHandle(h); }                                                  \
  Handle *Kind##_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {           \
    return fromInterface(client, interface, Kind##_getInterface, Kind##_destroy);                       \
  }                                                                                                     \
  UE2Error *Kind##_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); } \
  UE2Error *Kind##_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); } \
  UE2Error *Kind##_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) { \
    return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);                   \
  }                                                                                                     \
  UE2Error *Kind##_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {       \
    return UE2DataProviderBase_createInternal(app, 0, 44, Kind##_getInterface, Kind##_destroy,           \
                                              IDataProviderBaseEventClass_new, interface, out);          \
  }

// Each line defines the full set for one kind. A new kind needs its line here before wrap can be
// given its create function.
UE2_KIND_FUNCTIONS(UE2DataSource)
UE2_KIND_FUNCTIONS(UE2Connection)
UE2_KIND_FUNCTIONS(UE2Statement)
UE2_KIND_FUNCTIONS(UE2MetaData)
UE2_KIND_FUNCTIONS(UE2ResultSet)
UE2_KIND_FUNCTIONS(UE2Row)

/* ---- data sources ------------------------------------------------------------------------ */

UE2Error *UE2DataSource_createSqlite(UE2Application *app, const char *name, Handle **out) {
  // Each creator fixes a slot, a provider id and a prefix. The slots run from 10 to 15 in the
  // order of the registration methods in the table, so reordering either side would register the
  // wrong provider.
  return createDataSource(app, name, out, 10, 0, "SQLite:");
}
UE2Error *UE2DataSource_createFileSys(UE2Application *app, const char *name, Handle **out) {
  return createDataSource(app, name, out, 11, 0, "FileSys:");
}
UE2Error *UE2DataSource_createWmm(UE2Application *app, const char *name, Handle **out) {
  return createDataSource(app, name, out, 12, 0, "WMM:");
}
UE2Error *UE2DataSource_createPop(UE2Application *app, const char *name, Handle **out) {
  return createDataSource(app, name, out, 13, 0, "POP:");
}
UE2Error *UE2DataSource_createZip(UE2Application *app, const char *name, Handle **out) {
  // ZIP and cloud sources pass provider id 1 where the four above pass 0; the id goes unchanged to
  // the provider manager.
  return createDataSource(app, name, out, 14, 1, "ZIP:");
}
UE2Error *UE2DataSource_createCloud(UE2Application *app, const char *name, Handle **out) {
  return createDataSource(app, name, out, 15, 1, "CLOUD:");
}

// Written out rather than generated because a connection and an error can arrive together: the
// connection is then wrapped and the error returned as well. A caller should therefore look at
// *out even when the call reports an error.
UE2Error *UE2DataSource_getConnection(Handle *h, const char *parameters, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *c = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IDataSource_methods(h->interface)->getConnection(h->interface, parameters, &c);
  Comp_unlock(engineOf(h));
  // Without a connection there is nothing to wrap. If the interface gave no error either, the
  // result is success with *out null.
  if (c == nullptr) return UE2Error_fromInterface(h->client, e);
  UE2Error *u = wrap(h, c, out, UE2Connection_create);
  if (u != nullptr) {
    // Only one error can be returned and the wrapping failure wins, so the interface's own error
    // has to be released here or it would leak.
    IUnknown_release(e);
    return u;
  }
  return UE2Error_fromInterface(h->client, e);
}

/* ---- calls of one slot ------------------------------------------------------------------------- */

// Handle check, argument check, one slot under the lock.
#define CLIENT_CALL(name, params, clear, check, methods, slot, args)                                    \
  UE2Error *name params {                                                                               \
    clear;                                                                                              \
    if (!valid(h)) return badHandle(h);                                                                 \
    if (!(check)) return badArgument(h);                                                                \
    Comp_lock(engineOf(h));                                                                             \
    IErrorClass *e = methods(h->interface)->slot args;                                                  \
    Comp_unlock(engineOf(h));                                                                           \
    return UE2Error_fromInterface(h->client, e);                                                        \
  }

// A call that yields an interface, wrapped in a new handle.
#define CLIENT_YIELD(name, params, methods, slot, args, create)                                         \
  UE2Error *name params {                                                                               \
    if (out != nullptr) *out = nullptr;                                                                 \
    if (!valid(h)) return badHandle(h);                                                                 \
    if (out == nullptr) return badArgument(h);                                                          \
    IDataProviderBaseClass *got = nullptr;                                                              \
    Comp_lock(engineOf(h));                                                                             \
    IErrorClass *e = methods(h->interface)->slot args;                                                  \
    Comp_unlock(engineOf(h));                                                                           \
    if (e != nullptr) {                                                                                 \
      Comp_lock(engineOf(h));                                                                           \
      IUnknown_release(got);                                                                            \
      Comp_unlock(engineOf(h));                                                                         \
      return UE2Error_fromInterface(h->client, e);                                                      \
    }                                                                                                   \
    if (got == nullptr) return nullptr;                                                                 \
    return wrap(h, got, out, create);                                                                   \
  }

// Fills the clear parameter of CLIENT_CALL with a statement that does nothing. That parameter runs
// before the handle check, so the calls using this leave their out-values untouched when the
// handle or an argument is refused.
#define NOCLEAR (void)0

// The argument lists are pasted into the macro body, so they must use its local names h and got.
// If a call fails, anything it returned is released and *out stays null. If it succeeds without an
// interface, the result is also null with *out null, so callers have to test *out as well as the
// error.
CLIENT_YIELD(UE2Connection_prepareStatement, (Handle * h, const char *sql, Handle **out), IConnection_methods,
             prepareStatement, (h->interface, sql, &got), UE2Statement_create)
CLIENT_YIELD(UE2Connection_getDatabaseMetadata, (Handle * h, Handle **out), IConnection_methods, getDatabaseMetadata,
             (h->interface, &got), UE2MetaData_create)
CLIENT_CALL(UE2Connection_begin, (Handle * h), NOCLEAR, true, IConnection_methods, begin, (h->interface))
CLIENT_CALL(UE2Connection_commit, (Handle * h), NOCLEAR, true, IConnection_methods, commit, (h->interface))
CLIENT_CALL(UE2Connection_rollback, (Handle * h), NOCLEAR, true, IConnection_methods, rollback, (h->interface))
CLIENT_YIELD(UE2Statement_executeQuery, (Handle * h, Handle **out), IStatement_methods, executeQuery,
             (h->interface, &got), UE2ResultSet_create)
CLIENT_CALL(UE2Statement_execute, (Handle * h), NOCLEAR, true, IStatement_methods, execute, (h->interface))
CLIENT_YIELD(UE2MetaData_getCatalogues, (Handle * h, Handle **out), IMetaData_methods, getCatalogues,
             (h->interface, &got), UE2ResultSet_create)
CLIENT_YIELD(UE2MetaData_getSchemas, (Handle * h, Handle **out), IMetaData_methods, getSchemas, (h->interface, &got),
             UE2ResultSet_create)
CLIENT_YIELD(UE2MetaData_getTables, (Handle * h, const char *c, const char *s, const char *t, Handle **out),
             IMetaData_methods, getTables, (h->interface, c, s, t, &got), UE2ResultSet_create)

UE2Error *UE2Statement_setParameters(Handle *h, ...) {
  // Reads (type, value) pairs until a type of UE2Statement_End or above. Positions count from 1:
  // Integer, 5, String, "a", End binds 5 to position 1 and "a" to position 2.
  if (!valid(h)) return badHandle(h);
  IStatement_Methods *t = IStatement_methods(h->interface);
  IErrorClass *last = nullptr;
  va_list args;
  va_start(args, h);
  // Held over the whole list, so no other holder of the lock can act on the statement between two
  // parameters.
  Comp_lock(engineOf(h));
  for (int position = 1;; position++) {
    unsigned type = va_arg(args, unsigned);
    if (type >= UE2Statement_End) break;
    // Drops the previous pair's error before it is overwritten. A failed pair doesn't stop the
    // loop, so the error returned is the one from the last pair.
    IUnknown_release(last);
    if (type == UE2Statement_Integer) {
      // The type decides how many bytes are read, so an Integer needs a 32-bit value and every
      // other type a pointer. A mismatch would misread this pair and those after it.
      int32_t v = va_arg(args, int32_t);
      last = t->setParameterInteger(h->interface, position, v);
    } else {
      const char *text = va_arg(args, const char *);
      // Types other than Integer and String also pass text, but with position 0. The counter still
      // moves on, so a String following one in first place is bound to position 2.
      last = t->setParameterString(h->interface, type == UE2Statement_String ? position : 0, text);
    }
  }
  Comp_unlock(engineOf(h));
  va_end(args);
  return UE2Error_fromInterface(h->client, last);
}

/* ---- result sets ----------------------------------------------------------------------------- */

#define RS(name, params, clear, check, slot, args)                                                      \
  CLIENT_CALL(UE2ResultSet_##name, params, clear, check, IResultSet_methods, slot, args)

// Lets the image calls accept a null bitmap, which reaches the interface as null instead of being
// dereferenced here. The pointer is borrowed and no reference is added.
static IUnknownBaseClass *bitmapInterface(UE2Bitmap *b) { return b != nullptr ? b->interface : nullptr; }

// Getters refuse a null out-pointer, and the ByName forms a null name, with the bad-argument error
// before taking the lock. For strings and blobs only the length pointer is required; the buffer
// may be null as far as this check goes. The blob getters pass length before buffer, the reverse
// of their own parameter order, so keep that swap when editing. Setters pass null text or data on
// unchanged.
RS(first, (Handle * h), NOCLEAR, true, first, (h->interface))
RS(last, (Handle * h), NOCLEAR, true, last, (h->interface))
RS(next, (Handle * h), NOCLEAR, true, next, (h->interface))
RS(previous, (Handle * h), NOCLEAR, true, previous, (h->interface))
RS(moveTo, (Handle * h, int32_t n), NOCLEAR, true, moveTo, (h->interface, n))
RS(moveBy, (Handle * h, int32_t n), NOCLEAR, true, moveBy, (h->interface, n))
RS(beforeFirst, (Handle * h), NOCLEAR, true, beforeFirst, (h->interface))
RS(afterLast, (Handle * h), NOCLEAR, true, afterLast, (h->interface))
RS(getSize, (Handle * h, int32_t *n), NOCLEAR, n != nullptr, getSize, (h->interface, n))
RS(isNull, (Handle * h, int c, int *f), NOCLEAR, f != nullptr, isNull, (h->interface, c, f))
RS(getTypeOfValue, (Handle * h, int c, int *t), NOCLEAR, t != nullptr, getTypeOfValue, (h->interface, c, t))
RS(getInt, (Handle * h, int c, int32_t *v), NOCLEAR, v != nullptr, getInt, (h->interface, c, v))
RS(getLong, (Handle * h, int c, int64_t *v), NOCLEAR, v != nullptr, getLong, (h->interface, c, v))
RS(getString, (Handle * h, int c, char *b, int32_t *l), NOCLEAR, l != nullptr, getString, (h->interface, c, b, l))
RS(getBlob, (Handle * h, int c, void *b, int32_t *l), NOCLEAR, l != nullptr, getBlob, (h->interface, c, l, b))
RS(isNullByName, (Handle * h, const char *n, int *f), NOCLEAR, n != nullptr && f != nullptr, isNullByName,
   (h->interface, n, f))
RS(getTypeOfValueByName, (Handle * h, const char *n, int *t), NOCLEAR, n != nullptr && t != nullptr,
   getTypeOfValueByName, (h->interface, n, t))
RS(getIntByName, (Handle * h, const char *n, int32_t *v), NOCLEAR, n != nullptr && v != nullptr, getIntByName,
   (h->interface, n, v))
RS(getLongByName, (Handle * h, const char *n, int64_t *v), NOCLEAR, n != nullptr && v != nullptr, getLongByName,
   (h->interface, n, v))
RS(getStringByName, (Handle * h, const char *n, char *b, int32_t *l), NOCLEAR, n != nullptr && l != nullptr,
   getStringByName, (h->interface, n, b, l))
RS(getBlobByName, (Handle * h, const char *n, void *b, int32_t *l), NOCLEAR, n != nullptr && l != nullptr,
   getBlobByName, (h->interface, n, l, b))
RS(setInt, (Handle * h, int c, int32_t v), NOCLEAR, true, setInt, (h->interface, c, v))
RS(setLong, (Handle * h, int c, int64_t v), NOCLEAR, true, setLong, (h->interface, c, v))
RS(setString, (Handle * h, int c, const char *t), NOCLEAR, true, setString, (h->interface, c, t))
RS(setBlob, (Handle * h, int c, const void *d, int32_t l), NOCLEAR, true, setBlob, (h->interface, c, d, l))
RS(setIntByName, (Handle * h, const char *n, int32_t v), NOCLEAR, n != nullptr, setIntByName, (h->interface, n, v))
RS(setLongByName, (Handle * h, const char *n, int64_t v), NOCLEAR, n != nullptr, setLongByName, (h->interface, n, v))
RS(setStringByName, (Handle * h, const char *n, const char *t), NOCLEAR, n != nullptr, setStringByName,
   (h->interface, n, t))
RS(setBlobByName, (Handle * h, const char *n, const void *d, int32_t l), NOCLEAR, n != nullptr, setBlobByName,
   (h->interface, n, d, l))
RS(updateRow, (Handle * h), NOCLEAR, true, updateRow, (h->interface))
RS(insertRow, (Handle * h), NOCLEAR, true, insertRow, (h->interface))
RS(deleteRow, (Handle * h), NOCLEAR, true, deleteRow, (h->interface))
RS(useColumnForBitmapImage, (Handle * h, UE2Bitmap *b, int c), NOCLEAR, true, useColumnForBitmapImage,
   (h->interface, bitmapInterface(b), c))
RS(useColumnByNameForBitmapImage, (Handle * h, UE2Bitmap *b, const char *n), NOCLEAR, true,
   useColumnByNameForBitmapImage, (h->interface, bitmapInterface(b), n))
RS(loadBlobFromImageFile, (Handle * h, const char *n, const char *f), NOCLEAR, true, loadBlobFromImageFile,
   (h->interface, n, f))
RS(loadBlobFromImageFileForColumn, (Handle * h, const char *f, int c), NOCLEAR, true, loadBlobFromImageFileForColumn,
   (h->interface, f, c))
RS(useBitmapImageForColumn, (Handle * h, UE2Bitmap *b, int c), NOCLEAR, true, useBitmapImageForColumn,
   (h->interface, bitmapInterface(b), c))

UE2Error *UE2ResultSet_getRow(Handle *h, Handle **out) {
  // Cleared first, so every failure below leaves the caller with null. On success the row's
  // reference moves into the new handle through wrap.
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *row = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getRow(h->interface, &row);
  Comp_unlock(engineOf(h));
  if (e != nullptr) return UE2Error_fromInterface(h->client, e);
  return wrap(h, row, out, UE2Row_create);
}

// Makes no sink. Result-set handles take theirs from IDataProviderBaseEventClass_new, which the
// generated create function stores for every kind.
IDataProviderBaseEventClass *IResultSetEventClass_new(Kelda_Context *) { return nullptr; }

/* ---- rows ------------------------------------------------------------------------------------ */

UE2Error *UE2Row_setOnValidateHandler(Handle *h, UE2DataProvider_ValidateHandler handler, void *data) {
  // The cast to the generic handler type is undone in setHandler according to the mask, so the
  // mask here must match the handler's real type.
  return setHandler(h, DataProvider_Event_Validate, (UE2Event_Fn)handler, data);
}

UE2Error *UE2Row_setOnTransformHandler(Handle *h, UE2DataProvider_TransformHandler handler, void *data) {
  // Relies on the default branch of the switch in setHandler, where the transform handler is
  // stored.
  return setHandler(h, DataProvider_Event_Transform, (UE2Event_Fn)handler, data);
}

// Row calls follow the same path as result-set calls, through the row method table and with
// nothing cleared beforehand.
#define ROW(name, params, check, slot, args) CLIENT_CALL(UE2Row_##name, params, NOCLEAR, check, IRow_methods, slot, args)

// Here the check covers column names only: the ByName forms refuse a null name, while value and
// length pointers go to the interface as given. The blob getters again swap length and buffer.
ROW(isNull, (Handle * h, int c, int *f), true, isNull, (h->interface, c, f))
ROW(getTypeOfValue, (Handle * h, int c, int *t), true, getTypeOfValue, (h->interface, c, t))
ROW(getInt, (Handle * h, int c, int32_t *v), true, getInt, (h->interface, c, v))
ROW(getLong, (Handle * h, int c, int64_t *v), true, getLong, (h->interface, c, v))
ROW(getString, (Handle * h, int c, char *b, int32_t *l), true, getString, (h->interface, c, b, l))
ROW(getBlob, (Handle * h, int c, void *b, int32_t *l), true, getBlob, (h->interface, c, l, b))
ROW(isNullByName, (Handle * h, const char *n, int *f), n != nullptr, isNullByName, (h->interface, n, f))
ROW(getTypeOfValueByName, (Handle * h, const char *n, int *t), n != nullptr, getTypeOfValueByName, (h->interface, n, t))
ROW(getIntByName, (Handle * h, const char *n, int32_t *v), n != nullptr, getIntByName, (h->interface, n, v))
ROW(getLongByName, (Handle * h, const char *n, int64_t *v), n != nullptr, getLongByName, (h->interface, n, v))
ROW(getStringByName, (Handle * h, const char *n, char *b, int32_t *l), n != nullptr, getStringByName,
    (h->interface, n, b, l))
ROW(getBlobByName, (Handle * h, const char *n, void *b, int32_t *l), n != nullptr, getBlobByName,
    (h->interface, n, l, b))
ROW(setInt, (Handle * h, int c, int32_t v), true, setInt, (h->interface, c, v))
ROW(setLong, (Handle * h, int c, int64_t v), true, setLong, (h->interface, c, v))
ROW(setString, (Handle * h, int c, const char *t), true, setString, (h->interface, c, t))
ROW(setBlob, (Handle * h, int c, const void *d, int32_t l), true, setBlob, (h->interface, c, d, l))
ROW(setIntByName, (Handle * h, const char *n, int32_t v), n != nullptr, setIntByName, (h->interface, n, v))
ROW(setLongByName, (Handle * h, const char *n, int64_t v), n != nullptr, setLongByName, (h->interface, n, v))
ROW(setStringByName, (Handle * h, const char *n, const char *t), n != nullptr, setStringByName, (h->interface, n, t))
ROW(setBlobByName, (Handle * h, const char *n, const void *d, int32_t l), n != nullptr, setBlobByName,
    (h->interface, n, d, l))
ROW(update, (Handle * h), true, update, (h->interface))
ROW(useColumnForBitmapImage, (Handle * h, UE2Bitmap *b, int c), true, useColumnForBitmapImage,
    (h->interface, bitmapInterface(b), c))
ROW(useColumnByNameForBitmapImage, (Handle * h, UE2Bitmap *b, const char *n), true, useColumnByNameForBitmapImage,
    (h->interface, bitmapInterface(b), n))

IDataProviderBaseEventClass *IRowEventClass_new(Kelda_Context *) { return nullptr; }
// Like the row and result-set versions, these three make no sink, so a handle given one as its
// factory would get the out-of-memory error from setHandler.
IDataProviderBaseEventClass *IConnectionEventClass_new(Kelda_Context *) { return nullptr; }
IDataProviderBaseEventClass *IStatementEventClass_new(Kelda_Context *) { return nullptr; }
IDataProviderBaseEventClass *IMetaDataEventClass_new(Kelda_Context *) { return nullptr; }
