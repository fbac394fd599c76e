/*
 * Wraps data provider interfaces in plain handles that share one struct. A typical call checks the
 * handle, takes the engine's lock, goes through the interface's method table, unlocks, and turns
 * the returned error interface into a UE2Error. Handles yield one another: a data source gives
 * connections, a connection gives statements and metadata, those give result sets, and a result
 * set gives rows, with each new handle bound to the application of the one it came from. Events
 * arrive through a sink made when a handler is first set and taken down with the handle.
 */
#include "ui/ue2/base/ue2_dataprovider.h"

#include <stdarg.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"

// Data sources, connections, statements, metadata, result sets and rows share this struct, so the
// compiler can't catch a connection passed where a row is meant. Giving each call the right kind
// is up to the caller.
typedef UE2DataProviderBase Handle;

namespace {

// The calls below read client, application and interface without further tests once this has
// passed, so it has to come before engineOf and before the method table is touched.
bool valid(Handle *h) { return h != nullptr && h->client != nullptr && h->application != nullptr && h->interface != nullptr; }

// Accepts a null handle, in which case the error has no client.
UE2Error *badHandle(Handle *h) {
  return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, UE2Error_InvalidHandle);
}
// Reads the client from h, so h must already be known to be non-null.
UE2Error *badArgument(Handle *h) { return UE2Error_createErrorNum(h->client, UE2Error_BadArgument); }

// Needs a handle with a client. Code that runs without valid, such as getInterfaceLocked, tests
// the client first and uses a null context otherwise.
Kelda_Context *engineOf(Handle *h) { return h->client->engine; }

// The counterpart of valid for creating a data source, where there is no handle yet to check.
bool validApplication(UE2Application *app) {
  return app != nullptr && app->client != nullptr && app->application != nullptr;
}

// The shape shared by the UE2..._create functions. It lets wrap and yielded serve every kind of
// handle, with the caller choosing the kind by the function it passes.
typedef UE2Error *(*WrapFn)(UE2Application *, IDataProviderBaseClass *, Handle **);

// Wraps an interface a call returned in a new handle of the caller's
// application; the interface is released when that fails.
UE2Error *wrap(Handle *h, IDataProviderBaseClass *interface, Handle **out, WrapFn create) {
  // On success the reference the caller got with the interface passes to the new handle, because
  // createInternal stores the pointer without adding one. That is why nothing is released on this
  // path.
  UE2Error *e = create(h->application, interface, out);
  // A null *out without an error counts as a failure too and is reported as out of memory. In both
  // cases no handle took over the interface, so its reference has to be dropped here.
  if (e != nullptr || *out == nullptr) {
    Comp_lock(engineOf(h));
    IUnknown_release(interface);
    Comp_unlock(engineOf(h));
    if (e == nullptr) e = UE2Error_createOutOfMemory(h->client);
  }
  return e;
}

// The end of a call that yields an interface: its error, or the interface
// wrapped in a new handle.
UE2Error *yielded(Handle *h, IErrorClass *e, IDataProviderBaseClass *got, Handle **out, WrapFn create) {
  // The error wins even if an interface came with it. That interface is released so that it
  // doesn't leak, and *out keeps the null its caller stored.
  if (e != nullptr) {
    Comp_lock(engineOf(h));
    IUnknown_release(got);
    Comp_unlock(engineOf(h));
    return UE2Error_fromInterface(h->client, e);
  }
  // Neither an error nor an interface is a success with *out left null, so callers have to test
  // the handle as well as the error.
  return got != nullptr ? wrap(h, got, out, create) : nullptr;
}

IDataProviderBaseEventClass *makeSink(Handle *h) {
  // There is one sink per handle; handlers set later go into the same one.
  if (h->sink != nullptr) return h->sink;
  // A handle without a factory, or a factory that returns null, gives no sink. Nothing is
  // remembered about the failure, so the next call tries again.
  if (h->sinkFactory == nullptr || (h->sink = h->sinkFactory(engineOf(h))) == nullptr) return nullptr;
  h->sink->client = h->client;
  h->sink->application = h->application;
  // This pointer back to the handle adds no reference. destroyHandle clears it before the handle's
  // memory goes.
  h->sink->handle = h;
  return h->sink;
}

// Stores a handler in the sink, then registers the sink for mask (or takes
// it off for that mask when the handler is null).
UE2Error *setHandler(Handle *h, uint32_t mask, UE2Event_Fn handler, void *userData) {
  if (!valid(h)) return badHandle(h);
  IDataProviderBaseEventClass *s = makeSink(h);
  if (s == nullptr) return UE2Error_createOutOfMemory(h->client);
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  // The extra reference keeps the sink alive until the release at the end, whatever the register
  // or deregister call does with its own.
  IUnknownBaseClass_addRef(&s->base);
  Comp_unlock(ctx);
  // The handler and its user data change together under the guard, so code that takes the same
  // guard can't see a new handler with the old data.
  UE2Event_SyncData_lock(&s->guard, 1);
  switch (mask) {
  case DataProvider_Event_DataChanged:
    s->dataChanged = (UE2DataProvider_DataChangedHandler)handler;
    s->dataChangedData = userData;
    break;
  case DataProvider_Event_Validate:
    s->validate = (UE2DataProvider_ValidateHandler)handler;
    s->validateData = userData;
    break;
  // The transform event lands here, being the one other mask the callers in this code pass.
  default:
    s->transform = (UE2DataProvider_TransformHandler)handler;
    s->transformData = userData;
    break;
  }
  UE2Event_SyncData_lock(&s->guard, 0);
  Comp_lock(ctx);
  IDataProviderBase_Methods *t = (IDataProviderBase_Methods *)h->interface->base.methodTable;
  // The handler is stored before the sink is registered, so an event that fires at once already
  // finds it. For removal the field is cleared first and the sink is taken off afterwards, for
  // this mask alone; handlers of the other events stay.
  IErrorClass *e = handler != nullptr ? t->registerEventHandler(h->interface, nullptr, mask, 0, s)
                                      : t->deregisterEventHandler(h->interface, nullptr, mask, 0, s);
  IUnknownBaseClass_release(&s->base);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

// Returns the pointer without adding a reference, so it is borrowed: it stays good for as long as
// the handle or someone else holds the interface. A handle without a client is locked with a null
// context.
IDataProviderBaseClass *getInterfaceLocked(Handle *h) {
  if (h == nullptr) return nullptr;
  Kelda_Context *ctx = h->client != nullptr ? engineOf(h) : nullptr;
  Comp_lock(ctx);
  IDataProviderBaseClass *i = h->interface;
  Comp_unlock(ctx);
  return i;
}

void destroyHandle(Handle *h) {
  // Both ways of making a handle start the count at 1, so a handle that nobody else counted goes
  // away on the first call. While the count stays above 0, nothing is torn down.
  if (h == nullptr || --h->references > 0) return;
  // The sink is counted separately and may outlive the handle. Clearing the pointer keeps it from
  // leading to freed memory.
  if (h->sink != nullptr) h->sink->handle = nullptr;
  UE2DataProviderBase_destroyInternal(h);
}

Handle *fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface,
                      IDataProviderBaseClass *(*getInterface)(Handle *), void (*destroy)(Handle *)) {
  if (client == nullptr || interface == nullptr) return nullptr;
  // The zeroed memory leaves the sink null, which destroyInternal reads as having nothing to
  // deregister.
  Handle *h = (Handle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  Comp_lock(client->engine);
  // Takes a reference of its own, so the caller keeps the one it came with. This differs from the
  // create functions, where the handle takes over the caller's reference; mixing the two up would
  // leak the interface or release it once too often.
  IUnknown_addRef(interface);
  // The ID is read once here, under the lock, and getID later answers from the handle without a
  // call into the interface.
  h->id = IDataProviderBaseClass_getID(interface);
  Comp_unlock(client->engine);
  h->interface = interface;
  h->references = 1;
  h->getInterface = getInterface;
  h->destroy = destroy;
  return h;
}

UE2Error *getProperty(Handle *h, int number, int32_t *value) {
  // The out is cleared before the checks, so a refused call leaves 0 in it.
  if (value != nullptr) *value = 0;
  if (!valid(h)) return badHandle(h);
  // 60 is the highest number passed on; 61 is refused as a bad argument before the lock is taken.
  // setProperty sets no such limit and leaves the number to the interface.
  if (number > 60 || value == nullptr) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = ((IDataProviderBase_Methods *)h->interface->base.methodTable)->getProperty(h->interface, number, value);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

// The value is pointer-wide on the way in, whereas getProperty reads 32 bits back, so a pointer
// stored here can't be recovered through it on a 64-bit platform.
UE2Error *setProperty(Handle *h, int number, intptr_t value) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = ((IDataProviderBase_Methods *)h->interface->base.methodTable)->setProperty(h->interface, number, value);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

/* ---- data sources ------------------------------------------------------------------------ */

UE2Error *setSpecifier(Handle *h, const char *name, const char *prefix) {
  if (prefix == nullptr) return badArgument(h);
  char *specifier = nullptr;
  size_t n = Pal_strlen(prefix);
  // The specifier ends up starting with the prefix exactly once. With the prefix "ZIP:", a null or
  // empty name gives "ZIP:", "ZIP:a" stays as it is, and "a" becomes "ZIP:a". Each branch makes a
  // new string, so the one free below fits the three of them.
  if (name == nullptr || name[0] == 0) specifier = Ustring_strdup(prefix);
  else if (Pal_strncmp(name, prefix, n) == 0) specifier = Ustring_strdup(name);
  else specifier = Ustring_strconcat(prefix, name, (const char *)nullptr);
  if (specifier == nullptr) return UE2Error_createOutOfMemory(h->client);
  Comp_lock(engineOf(h));
  IErrorClass *e = IDataSource_methods(h->interface)->setSpecifier(h->interface, specifier);
  Comp_unlock(engineOf(h));
  // The string has to last until the slot has returned, and it is freed before the error is looked
  // at so that no path leaks it.
  Pal_Mem_free(specifier);
  return UE2Error_fromInterface(h->client, e);
}

// The common signature of the register slots, which is what allows them to be reached by index.
typedef IErrorClass *(*RegisterSlot)(IDataProviderBaseClass *, IDataProviderBaseClass **);

// Makes the data source, registers the provider chosen by slot with it, wraps it in a handle and
// sets its specifier, in that order. Until the handle exists the interface belongs to this
// function, so each failure before that point has to release it.
UE2Error *createDataSource(UE2Application *app, const char *name, Handle **out, int slot, int32_t id,
                           const char *prefix) {
  if (out != nullptr) *out = nullptr;
  // The application may itself be null, so the client for the error is fetched only when there is
  // one.
  if (!validApplication(app)) return UE2Error_createErrorNum(app != nullptr ? app->client : nullptr, UE2Error_InvalidHandle);
  if (out == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  Kelda_Context *ctx = app->client->engine;
  Comp_lock(ctx);
  IDataProviderMgrClass *m = IDataProviderMgrClass_get(ctx);
  // A missing manager and a failed creation both end as a null data source and are reported as out
  // of memory.
  IDataProviderBaseClass *ds =
      m != nullptr ? IDataProviderMgrClass_createDataProvider(m, DataProviderInterfaceID_DataSource, id) : nullptr;
  if (ds == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createOutOfMemory(app->client);
  }
  // The register slots are treated as an array that begins at registerSqliteDataProvider: slot 10
  // is index 0, slot 14 is index 4. The method table must therefore keep these members next to
  // each other and in this order, or the wrong provider gets registered without a compile error.
  RegisterSlot reg = ((RegisterSlot *)&IDataSource_methods(ds)->registerSqliteDataProvider)[slot - 10];
  IDataProviderBaseClass *provider = nullptr;
  IErrorClass *e = reg(ds, &provider);
  // The provider that registration hands back is not needed here, so its reference is dropped at
  // once, whether or not there was an error.
  IUnknown_release(provider);
  // Released while the lock is still held; the error is converted after unlocking.
  if (e != nullptr) IUnknown_release(ds);
  Comp_unlock(ctx);
  if (e != nullptr) return UE2Error_fromInterface(app->client, e);
  UE2Error *u = UE2DataSource_create(app, ds, out);
  // As in wrap, a handle that was not made leaves the interface with this function, and a missing
  // handle without an error becomes out of memory.
  if (u != nullptr || *out == nullptr) {
    Comp_lock(ctx);
    IUnknown_release(ds);
    Comp_unlock(ctx);
    return u != nullptr ? u : UE2Error_createOutOfMemory(app->client);
  }
  // The handle is already in *out here, so an error from the specifier comes together with a
  // handle that the caller still has to destroy.
  return setSpecifier(*out, name, prefix);
}

} // namespace

/* ---- the base ---------------------------------------------------------------------------- */

UE2Error *UE2DataProviderBase_createInternal(UE2Application *application, InterfaceID, int size,
                                             IDataProviderBaseClass *(*getInterface)(Handle *),
                                             void (*destroy)(Handle *), UE2DataProvider_SinkFactory sinkFactory,
                                             IDataProviderBaseClass *interface, Handle **out) {
  // Without an application there is no client to attach the error to, so it is made with null, and
  // *out is not touched.
  if (application == nullptr || application->client == nullptr)
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  if (out == nullptr) return UE2Error_createErrorNum(application->client, UE2Error_BadArgument);
  *out = nullptr;
  // The size is a request and is raised to the size of the struct when smaller: the 44 passed by
  // the create functions gives a full Handle where the struct is larger than that. Zeroed memory
  // means that the sink starts out null and is made when a handler is first set.
  Handle *h = (Handle *)Pal_Mem_calloc(1, (size_t)size > sizeof(Handle) ? (size_t)size : sizeof(Handle));
  if (h == nullptr) return UE2Error_createOutOfMemory(application->client);
  h->client = application->client;
  h->application = application;
  h->references = 1;
  h->sinkFactory = sinkFactory;
  h->destroy = destroy;
  h->getInterface = getInterface;
  // The pointer is stored without adding a reference: on success the handle owns the caller's. On
  // the error paths above it was not stored and still belongs to the caller, which is why wrap and
  // createDataSource release it when creation fails.
  h->interface = interface;
  *out = h;
  return nullptr;
}

// Frees the handle at once without looking at the count; destroyHandle is the way in that respects
// it.
void UE2DataProviderBase_destroyInternal(Handle *h) {
  if (h == nullptr) return;
  // A handle without a client can still be torn down; the lock calls then get a null context.
  Kelda_Context *ctx = h->client != nullptr ? engineOf(h) : nullptr;
  Comp_lock(ctx);
  // Deregistering needs both the sink and the interface, so it comes before either is released.
  // There is nobody left to report an error to, so whatever comes back is released unread.
  if (h->sink != nullptr && h->interface != nullptr)
    IUnknown_release(((IDataProviderBase_Methods *)h->interface->base.methodTable)
                         ->deregisterEventHandler(h->interface, nullptr, 7, 0, h->sink));
  Comp_unlock(ctx);
  if (h->sink != nullptr) {
    // Calls still queued for the sink are skipped from now on.
    UE2Event_SyncData_destroy(&h->sink->guard);
    Comp_lock(ctx);
    IUnknownBaseClass_release(&h->sink->base);
    Comp_unlock(ctx);
  }
  Comp_lock(ctx);
  // The interface goes after the sink and before the memory that holds the pointer to it.
  IUnknown_release(h->interface);
  Comp_unlock(ctx);
  Pal_Mem_free(h);
}

UE2Error *UE2DataProviderBase_getID(Handle *h, int32_t *id) {
  // A non-null handle is enough here, as the ID comes from the handle itself and neither the lock
  // nor the interface is needed.
  if (h == nullptr) return badHandle(h);
  if (id == nullptr) return badArgument(h);
  *id = h->id;
  return nullptr;
}

// The kinds share one struct, so a handle is already its own base and no conversion is needed.
Handle *UE2DataProviderBase_from(Handle *h) { return h; }
int UE2DataProviderBase_detachChild(void) { return 0; }

// This and the destroy function below are stored in each data source handle as function pointers,
// so code that holds a handle of unknown kind can call the matching pair.
IDataProviderBaseClass *UE2DataSource_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2DataSource_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
// Counts down and tears the handle down at zero, so it belongs once to each reference held.
void UE2DataSource_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2DataSource_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  return fromInterface(client, interface, UE2DataSource_getInterface, UE2DataSource_destroy);
}
UE2Error *UE2DataSource_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2DataSource_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
// A null handler removes the registration. The data pointer is kept in the sink next to the
// handler and is not owned, so it must stay good for as long as the handler is set.
UE2Error *UE2DataSource_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
UE2Error *UE2DataSource_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  // The interface number 0 is not used by createInternal. The sink factory is stored, not called,
  // so a handle without handlers costs no sink. The interface's reference passes to the handle if
  // this succeeds.
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2DataSource_getInterface, UE2DataSource_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}

IDataProviderBaseClass *UE2Connection_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2Connection_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
void UE2Connection_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2Connection_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  // Passes the connection's own functions, so the stored pointers match the kind of the handle.
  return fromInterface(client, interface, UE2Connection_getInterface, UE2Connection_destroy);
}
UE2Error *UE2Connection_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2Connection_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
UE2Error *UE2Connection_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
// getConnection hands this to wrap as the function that makes its result.
UE2Error *UE2Connection_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2Connection_getInterface, UE2Connection_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}

IDataProviderBaseClass *UE2Statement_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2Statement_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
void UE2Statement_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2Statement_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  return fromInterface(client, interface, UE2Statement_getInterface, UE2Statement_destroy);
}
UE2Error *UE2Statement_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2Statement_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
UE2Error *UE2Statement_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
// The maker of the handles that prepareStatement returns.
UE2Error *UE2Statement_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2Statement_getInterface, UE2Statement_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}

IDataProviderBaseClass *UE2MetaData_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2MetaData_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
void UE2MetaData_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2MetaData_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  return fromInterface(client, interface, UE2MetaData_getInterface, UE2MetaData_destroy);
}
UE2Error *UE2MetaData_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2MetaData_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
UE2Error *UE2MetaData_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
// The maker of the handles that getDatabaseMetadata returns.
UE2Error *UE2MetaData_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2MetaData_getInterface, UE2MetaData_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}

IDataProviderBaseClass *UE2ResultSet_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2ResultSet_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
void UE2ResultSet_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2ResultSet_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  return fromInterface(client, interface, UE2ResultSet_getInterface, UE2ResultSet_destroy);
}
UE2Error *UE2ResultSet_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2ResultSet_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
UE2Error *UE2ResultSet_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
// Shared by executeQuery and the metadata queries, so their results are read with the same result
// set calls.
UE2Error *UE2ResultSet_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2ResultSet_getInterface, UE2ResultSet_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}

IDataProviderBaseClass *UE2Row_getInterface(Handle *h) { return getInterfaceLocked(h); }
UE2Error *UE2Row_getID(Handle *h, int32_t *id) { return UE2DataProviderBase_getID(h, id); }
void UE2Row_destroy(Handle *h) { destroyHandle(h); }
Handle *UE2Row_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface) {
  return fromInterface(client, interface, UE2Row_getInterface, UE2Row_destroy);
}
UE2Error *UE2Row_setProperty(Handle *h, int number, intptr_t value) { return setProperty(h, number, value); }
UE2Error *UE2Row_getProperty(Handle *h, int number, int32_t *value) { return getProperty(h, number, value); }
UE2Error *UE2Row_setOnDataChangeHandler(Handle *h, UE2DataProvider_DataChangedHandler handler, void *data) {
  return setHandler(h, DataProvider_Event_DataChanged, (UE2Event_Fn)handler, data);
}
// The maker of the handles that UE2ResultSet_getRow returns.
UE2Error *UE2Row_create(UE2Application *app, IDataProviderBaseClass *interface, Handle **out) {
  return UE2DataProviderBase_createInternal(app, 0, 44, UE2Row_getInterface, UE2Row_destroy, IDataProviderBaseEventClass_new,
                                            interface, out);
}


/* ---- data sources ------------------------------------------------------------------------ */

UE2Error *UE2DataSource_createSqlite(UE2Application *app, const char *name, Handle **out) {
  // The 10 selects the first register slot and the 0 is the ID given to the manager when the data
  // source is made. The name may be given with or without the prefix, and null stands for the bare
  // prefix.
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
  // Unlike the four above, this one and the cloud source ask the manager for ID 1.
  return createDataSource(app, name, out, 14, 1, "ZIP:");
}
UE2Error *UE2DataSource_createCloud(UE2Application *app, const char *name, Handle **out) {
  return createDataSource(app, name, out, 15, 1, "CLOUD:");
}

// A connection can come back together with an error. It is then wrapped all the same, and the
// caller gets both the error and a handle in *out to destroy. So an error does not mean that there
// is no connection.
UE2Error *UE2DataSource_getConnection(Handle *h, const char *parameters, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *c = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IDataSource_methods(h->interface)->getConnection(h->interface, parameters, &c);
  Comp_unlock(engineOf(h));
  // The connection, not the error, decides the path. Without one, whatever the slot returned is
  // the whole answer.
  if (c == nullptr) return UE2Error_fromInterface(h->client, e);
  UE2Error *u = wrap(h, c, out, UE2Connection_create);
  if (u != nullptr) {
    // The wrapping error replaces the slot's, which is released here because it is no longer
    // passed to UE2Error_fromInterface.
    IUnknown_release(e);
    return u;
  }
  return UE2Error_fromInterface(h->client, e);
}

/* ---- calls of one slot ------------------------------------------------------------------------- */

UE2Error *UE2Connection_prepareStatement(Handle *h, const char *sql, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  // The statement text is not checked here; a null one goes to the slot as it is.
  IErrorClass *e = IConnection_methods(h->interface)->prepareStatement(h->interface, sql, &got);
  Comp_unlock(engineOf(h));
  // Called after unlocking, since yielded takes the lock itself when it has something to release
  // and otherwise leaves creation to run outside it.
  return yielded(h, e, got, out, UE2Statement_create);
}

UE2Error *UE2Connection_getDatabaseMetadata(Handle *h, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IConnection_methods(h->interface)->getDatabaseMetadata(h->interface, &got);
  Comp_unlock(engineOf(h));
  return yielded(h, e, got, out, UE2MetaData_create);
}

// Begin, commit and rollback keep no state in the handle, so whether a transaction is open is
// known to the interface alone and a call out of turn is for it to refuse.
UE2Error *UE2Connection_begin(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IConnection_methods(h->interface)->begin(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Connection_commit(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IConnection_methods(h->interface)->commit(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Connection_rollback(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IConnection_methods(h->interface)->rollback(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Statement_executeQuery(Handle *h, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IStatement_methods(h->interface)->executeQuery(h->interface, &got);
  Comp_unlock(engineOf(h));
  // The result set gets a handle of its own with its own count, so destroying the statement handle
  // does not destroy it.
  return yielded(h, e, got, out, UE2ResultSet_create);
}

// For statements whose result is not wanted: the outcome is the error alone, with no handle to
// destroy.
UE2Error *UE2Statement_execute(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IStatement_methods(h->interface)->execute(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2MetaData_getCatalogues(Handle *h, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IMetaData_methods(h->interface)->getCatalogues(h->interface, &got);
  Comp_unlock(engineOf(h));
  // The catalogues come back as an ordinary result set, to be walked and destroyed like one from
  // executeQuery.
  return yielded(h, e, got, out, UE2ResultSet_create);
}

UE2Error *UE2MetaData_getSchemas(Handle *h, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IMetaData_methods(h->interface)->getSchemas(h->interface, &got);
  Comp_unlock(engineOf(h));
  return yielded(h, e, got, out, UE2ResultSet_create);
}

UE2Error *UE2MetaData_getTables(Handle *h, const char *c, const char *s, const char *t, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *got = nullptr;
  Comp_lock(engineOf(h));
  // The three strings are passed through in order and unchecked, so null reaches the slot as null.
  IErrorClass *e = IMetaData_methods(h->interface)->getTables(h->interface, c, s, t, &got);
  Comp_unlock(engineOf(h));
  return yielded(h, e, got, out, UE2ResultSet_create);
}


// Takes pairs of a type tag and a value, closed by UE2Statement_End. For example (h,
// UE2Statement_Integer, 5, UE2Statement_String, "a", UE2Statement_End) sets position 1 to 5 and
// position 2 to "a". The closing tag is required, because nothing else tells the loop where the
// arguments stop.
UE2Error *UE2Statement_setParameters(Handle *h, ...) {
  if (!valid(h)) return badHandle(h);
  IStatement_Methods *t = IStatement_methods(h->interface);
  IErrorClass *last = nullptr;
  va_list args;
  va_start(args, h);
  Comp_lock(engineOf(h));
  // Positions count from 1 and go up by one for each pair, whatever its tag.
  for (int position = 1;; position++) {
    unsigned type = va_arg(args, unsigned);
    // The end tag has no value after it. Tags above it stop the loop too, and as the tag is read
    // unsigned, so does a negative number.
    if (type >= UE2Statement_End) break;
    // The result of each call replaces the one before, which is released first so that it doesn't
    // leak. The caller therefore sees the result of the last pair; with no pairs at all it stays
    // null.
    IUnknown_release(last);
    if (type == UE2Statement_Integer) {
      // The value must have been passed as a 32-bit integer. A 64-bit one would be read with the
      // wrong type, which is undefined for va_arg and may shift the pairs that follow.
      int32_t v = va_arg(args, int32_t);
      last = t->setParameterInteger(h->interface, position, v);
    } else {
      // Every other tag below the end is followed by a string pointer, so a pair with an
      // unexpected tag still has to supply one.
      const char *text = va_arg(args, const char *);
      // A tag other than UE2Statement_String sends position 0 in place of the running number,
      // though the pair still uses up its position.
      last = t->setParameterString(h->interface, type == UE2Statement_String ? position : 0, text);
    }
  }
  Comp_unlock(engineOf(h));
  va_end(args);
  return UE2Error_fromInterface(h->client, last);
}

/* ---- result sets ----------------------------------------------------------------------------- */

static IUnknownBaseClass *bitmapInterface(UE2Bitmap *b) { return UE2Bitmap_getInterface(b); }

// The cursor is in the interface and not in the handle, so handles that wrap the same interface
// move together. The moving calls below work the same way.
UE2Error *UE2ResultSet_first(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->first(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_last(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->last(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_next(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->next(h->interface);
  // A failed move is known through this error alone; the handle records nothing about it.
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_previous(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->previous(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

// The number goes to the interface unchecked, so its base and its limits are set there.
UE2Error *UE2ResultSet_moveTo(Handle *h, int32_t n) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->moveTo(h->interface, n);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

// The signed count goes through as it is, zero and negative values included.
UE2Error *UE2ResultSet_moveBy(Handle *h, int32_t n) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->moveBy(h->interface, n);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_beforeFirst(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->beforeFirst(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_afterLast(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->afterLast(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getSize(Handle *h, int32_t *n) {
  if (!valid(h)) return badHandle(h);
  // The out pointer is checked but not cleared, so after an error the caller should not rely on
  // what it holds.
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getSize(h->interface, n);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_isNull(Handle *h, int c, int *f) {
  if (!valid(h)) return badHandle(h);
  if (!(f != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  // The column number is not checked here. The interface sets its range, and a column outside it
  // is for the slot to report.
  IErrorClass *e = IResultSet_methods(h->interface)->isNull(h->interface, c, f);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getTypeOfValue(Handle *h, int c, int *t) {
  if (!valid(h)) return badHandle(h);
  if (!(t != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getTypeOfValue(h->interface, c, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getInt(Handle *h, int c, int32_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(v != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getInt(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

// Reads into 64 bits, for values that would not fit the int32_t of getInt.
UE2Error *UE2ResultSet_getLong(Handle *h, int c, int64_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(v != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getLong(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getString(Handle *h, int c, char *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  // The length pointer is required, but the buffer is not checked: a null b reaches the slot
  // together with l.
  if (!(l != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getString(h->interface, c, b, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getBlob(Handle *h, int c, void *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  if (!(l != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  // The slot takes the length before the buffer, the reverse of this function's order. As in
  // getString, the buffer itself may be null as far as this check goes.
  IErrorClass *e = IResultSet_methods(h->interface)->getBlob(h->interface, c, l, b);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_isNullByName(Handle *h, const char *n, int *f) {
  if (!valid(h)) return badHandle(h);
  // The variants by name also refuse a null name, and they do so before the lock is taken. An
  // empty name is passed on.
  if (!(n != nullptr && f != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->isNullByName(h->interface, n, f);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getTypeOfValueByName(Handle *h, const char *n, int *t) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr && t != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getTypeOfValueByName(h->interface, n, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getIntByName(Handle *h, const char *n, int32_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr && v != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getIntByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getLongByName(Handle *h, const char *n, int64_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr && v != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getLongByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getStringByName(Handle *h, const char *n, char *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr && l != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getStringByName(h->interface, n, b, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_getBlobByName(Handle *h, const char *n, void *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr && l != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getBlobByName(h->interface, n, l, b);
  // The length comes before the buffer here too, unlike getStringByName, whose slot takes the
  // buffer first.
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setInt(Handle *h, int c, int32_t v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // The value goes straight to the interface; the handle buffers nothing, so there is nothing to
  // flush from this side.
  IErrorClass *e = IResultSet_methods(h->interface)->setInt(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setLong(Handle *h, int c, int64_t v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->setLong(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setString(Handle *h, int c, const char *t) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // A null text is passed on as null and not turned into an empty string.
  IErrorClass *e = IResultSet_methods(h->interface)->setString(h->interface, c, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setBlob(Handle *h, int c, const void *d, int32_t l) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // When writing, the slot takes the data before the length, the other way round from getBlob. The
  // length is not checked against the data.
  IErrorClass *e = IResultSet_methods(h->interface)->setBlob(h->interface, c, d, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setIntByName(Handle *h, const char *n, int32_t v) {
  if (!valid(h)) return badHandle(h);
  // Just the name is tested; the value needs no check, and for the string and blob variants the
  // pointer is left to the slot.
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->setIntByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setLongByName(Handle *h, const char *n, int64_t v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->setLongByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setStringByName(Handle *h, const char *n, const char *t) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->setStringByName(h->interface, n, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_setBlobByName(Handle *h, const char *n, const void *d, int32_t l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->setBlobByName(h->interface, n, d, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_updateRow(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Carries no values: what is written must have been set through the setters before, as the
  // handle holds no copy to send along.
  IErrorClass *e = IResultSet_methods(h->interface)->updateRow(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_insertRow(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->insertRow(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_deleteRow(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Row handles obtained earlier are separate and are not told about this by the handle layer.
  IErrorClass *e = IResultSet_methods(h->interface)->deleteRow(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_useColumnForBitmapImage(Handle *h, UE2Bitmap *b, int c) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // The bitmap handle is turned into its interface for the slot. The interface is lent for the
  // call, so this function adds and releases no reference to it.
  IErrorClass *e = IResultSet_methods(h->interface)->useColumnForBitmapImage(h->interface, bitmapInterface(b), c);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_useColumnByNameForBitmapImage(Handle *h, UE2Bitmap *b, const char *n) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->useColumnByNameForBitmapImage(h->interface, bitmapInterface(b), n);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_loadBlobFromImageFile(Handle *h, const char *n, const char *f) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Takes the column name first and the file second, while the variant by column number below
  // takes the file first. Both names in this call are strings, so swapping them would compile.
  IErrorClass *e = IResultSet_methods(h->interface)->loadBlobFromImageFile(h->interface, n, f);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_loadBlobFromImageFileForColumn(Handle *h, const char *f, int c) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // The order is file, then column number, matching the slot.
  IErrorClass *e = IResultSet_methods(h->interface)->loadBlobFromImageFileForColumn(h->interface, f, c);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2ResultSet_useBitmapImageForColumn(Handle *h, UE2Bitmap *b, int c) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Has the same parameters as useColumnForBitmapImage and differs in the slot alone, so the two
  // are easily swapped without a compile error.
  IErrorClass *e = IResultSet_methods(h->interface)->useBitmapImageForColumn(h->interface, bitmapInterface(b), c);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}


UE2Error *UE2ResultSet_getRow(Handle *h, Handle **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return badHandle(h);
  if (out == nullptr) return badArgument(h);
  IDataProviderBaseClass *row = nullptr;
  Comp_lock(engineOf(h));
  IErrorClass *e = IResultSet_methods(h->interface)->getRow(h->interface, &row);
  Comp_unlock(engineOf(h));
  if (e != nullptr) return UE2Error_fromInterface(h->client, e);
  // The row gets a handle of its own, bound to this result set's application, and is let go with
  // UE2Row_destroy. Destroying the result set handle does not destroy it.
  return wrap(h, row, out, UE2Row_create);
}

IDataProviderBaseEventClass *IResultSetEventClass_new(Kelda_Context *) { return nullptr; }

/* ---- rows ------------------------------------------------------------------------------------ */

UE2Error *UE2Row_setOnValidateHandler(Handle *h, UE2DataProvider_ValidateHandler handler, void *data) {
  // The mask selects the validate fields of the sink. They sit beside those for data changes and
  // transforms, so one row can have the three handlers at once, and a null handler here takes off
  // this one alone.
  return setHandler(h, DataProvider_Event_Validate, (UE2Event_Fn)handler, data);
}

UE2Error *UE2Row_setOnTransformHandler(Handle *h, UE2DataProvider_TransformHandler handler, void *data) {
  // Reaches the default branch of setHandler, with the same rules for null and for the lifetime of
  // data.
  return setHandler(h, DataProvider_Event_Transform, (UE2Event_Fn)handler, data);
}

UE2Error *UE2Row_isNull(Handle *h, int c, int *f) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Row getters check the handle but pass the out pointer on as it is, whereas the result set
  // getters refuse a null one before calling the slot.
  IErrorClass *e = IRow_methods(h->interface)->isNull(h->interface, c, f);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getTypeOfValue(Handle *h, int c, int *t) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getTypeOfValue(h->interface, c, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getInt(Handle *h, int c, int32_t *v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getInt(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getLong(Handle *h, int c, int64_t *v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getLong(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getString(Handle *h, int c, char *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Both the buffer and the length pointer go through unchecked.
  IErrorClass *e = IRow_methods(h->interface)->getString(h->interface, c, b, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getBlob(Handle *h, int c, void *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // The length and the buffer change places here, as in the result set's getBlob.
  IErrorClass *e = IRow_methods(h->interface)->getBlob(h->interface, c, l, b);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_isNullByName(Handle *h, const char *n, int *f) {
  if (!valid(h)) return badHandle(h);
  // By name, the name is required, while the out pointer is again left to the slot.
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->isNullByName(h->interface, n, f);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getTypeOfValueByName(Handle *h, const char *n, int *t) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getTypeOfValueByName(h->interface, n, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getIntByName(Handle *h, const char *n, int32_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getIntByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getLongByName(Handle *h, const char *n, int64_t *v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getLongByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getStringByName(Handle *h, const char *n, char *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->getStringByName(h->interface, n, b, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_getBlobByName(Handle *h, const char *n, void *b, int32_t *l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  // Swapped like getBlob: length, then buffer.
  IErrorClass *e = IRow_methods(h->interface)->getBlobByName(h->interface, n, l, b);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setInt(Handle *h, int c, int32_t v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Goes to the row interface at once; the handle keeps no list of changed columns.
  IErrorClass *e = IRow_methods(h->interface)->setInt(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setLong(Handle *h, int c, int64_t v) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setLong(h->interface, c, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setString(Handle *h, int c, const char *t) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setString(h->interface, c, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setBlob(Handle *h, int c, const void *d, int32_t l) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Data first and length second, the reverse of the order in the row's getBlob.
  IErrorClass *e = IRow_methods(h->interface)->setBlob(h->interface, c, d, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setIntByName(Handle *h, const char *n, int32_t v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setIntByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setLongByName(Handle *h, const char *n, int64_t v) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setLongByName(h->interface, n, v);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setStringByName(Handle *h, const char *n, const char *t) {
  if (!valid(h)) return badHandle(h);
  // A null name is refused, a null text is not: it reaches the slot as null.
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setStringByName(h->interface, n, t);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_setBlobByName(Handle *h, const char *n, const void *d, int32_t l) {
  if (!valid(h)) return badHandle(h);
  if (!(n != nullptr)) return badArgument(h);
  Comp_lock(engineOf(h));
  IErrorClass *e = IRow_methods(h->interface)->setBlobByName(h->interface, n, d, l);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_update(Handle *h) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // Sends no values of its own. The columns set earlier went to the interface one call at a time,
  // so a setter that failed has already reported it and is not retried here.
  IErrorClass *e = IRow_methods(h->interface)->update(h->interface);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_useColumnForBitmapImage(Handle *h, UE2Bitmap *b, int c) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // As for result sets, the bitmap's interface is lent to the slot for the length of the call.
  IErrorClass *e = IRow_methods(h->interface)->useColumnForBitmapImage(h->interface, bitmapInterface(b), c);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Row_useColumnByNameForBitmapImage(Handle *h, UE2Bitmap *b, const char *n) {
  if (!valid(h)) return badHandle(h);
  Comp_lock(engineOf(h));
  // The column name is passed on without the null check that the getters and setters by name make.
  IErrorClass *e = IRow_methods(h->interface)->useColumnByNameForBitmapImage(h->interface, bitmapInterface(b), n);
  Comp_unlock(engineOf(h));
  return UE2Error_fromInterface(h->client, e);
}


IDataProviderBaseEventClass *IRowEventClass_new(Kelda_Context *) { return nullptr; }
IDataProviderBaseEventClass *IConnectionEventClass_new(Kelda_Context *) { return nullptr; }
IDataProviderBaseEventClass *IStatementEventClass_new(Kelda_Context *) { return nullptr; }
IDataProviderBaseEventClass *IMetaDataEventClass_new(Kelda_Context *) { return nullptr; }
