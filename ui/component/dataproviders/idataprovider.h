// The data-provider interface objects: the component-framework face of the
// data-provider implementation objects (libraries/dataproviders), and the
// data-provider manager component (0x1090002, "DataProvider Manager") that
// makes every one of them.
//
// Each interface object holds one strong reference on its implementation;
// its methods check their arguments, call the implementation under the
// component lock (which the caller holds) and hand back an IError (null is
// success). Slots 0 to 9 are shared by every class; the classes add theirs
// from slot 10. Handlers (event sinks, IDataProviderBaseEventClass) are
// registered as event targets of the implementation: data-changed events
// reach the client's handler later on the UE2 command thread, validate and
// transform events reach theirs at once.
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/resultset.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_event.h"

// Only pointers to IErrorClass, Collection and UE2Application appear below, so callers of this
// header do not need their layouts. The three typedefs come ahead of the struct bodies because the
// method tables, the handler record and the event sink name these types before or apart from their
// definitions.
struct IErrorClass;
struct Collection;
struct UE2Application;
typedef struct IDataProviderBaseClass IDataProviderBaseClass;
typedef struct IDataProviderBaseEventClass IDataProviderBaseEventClass;
typedef struct IDataProviderMgrClass IDataProviderMgrClass;

// One object layout serves the data source, connection, statement, result set, row, metadata and
// plain provider classes; what tells them apart is the method table, not the C++ type. The
// compiler therefore cannot notice a connection passed where a statement is wanted. A field added
// here is added to the objects of all those classes.
struct IDataProviderBaseClass {
  // Must stay the first member: destructors and queryInterface receive an IUnknownBaseClass
  // pointer to the same object, and that pointer equals the object's address only while base sits
  // at offset zero.
  IUnknownBaseClass base;
  DataProviderRunTimeContext *runTimeContext;
  DataProviderContext *dataProviders;
  int32_t dataProviderId;
  IUnknownBaseClass *parent; // never set
  DataProvider_Base *implementation; // one strong reference
  // A per-object function pointer, not a table slot, so it has no slot number and callers going
  // through the table cannot reach it. Its one-argument form matches the per-class initialise
  // functions declared further down, not IDataProviderBaseClass_initialise, which also takes a
  // context.
  struct IErrorClass *(*initialise)(IDataProviderBaseClass *self);
  struct Collection *handlers; // IDataProvider_HandlerRegistration records
};

// Ties one client handler to the interface object it was registered on. It is the record behind
// the untyped registration argument of IDataProviderBaseClass_onEventHandler, so an event raised
// by the implementation can be traced back to both the owner and the handler.
typedef struct IDataProvider_HandlerRegistration {
  IDataProviderBaseClass *owner;
  IDataProviderBaseEventClass *handler; // one reference
  // A callback paired with the argument it expects in the next field. The two belong together:
  // replacing one without the other would hand the function a pointer of the wrong kind, and void
  // * hides that from the compiler.
  void (*release)(void *);
  void *releaseArgument;
} IDataProvider_HandlerRegistration;

// The same type under a shorter name. A non-null pointer means failure, so a plain truth test on a
// result is true when the call went wrong.
typedef struct IErrorClass IErr;

// Slots 0 to 9 of every data-provider interface.
struct IDataProviderBase_Methods {
  // Takes up slots 0 to 2, which is why getInterfaceID lands on slot 3 and the seven entries here
  // end at slot 9. A change in the size of IUnknown_Methods would move every slot after it and
  // trip the assertions below.
  IUnknown_Methods unknown;
  InterfaceID (*getInterfaceID)(IDataProviderBaseClass *self);
  int32_t (*getID)(IDataProviderBaseClass *self);
  IUnknownBaseClass *(*getParent)(IDataProviderBaseClass *self);
  IErr *(*getProperty)(IDataProviderBaseClass *self, int number, int32_t *value);
  // The value is pointer-wide, whereas getProperty returns an int32_t. On a 64-bit platform a
  // value that needs more than 32 bits can be passed in here but cannot be read back whole through
  // that getter.
  IErr *(*setProperty)(IDataProviderBaseClass *self, int number, intptr_t value);
  // The event mask travels as two separate 32-bit words. deregisterEventHandler has the same
  // argument list, spare included, so a caller can keep one set of arguments and use it for both
  // calls.
  IErr *(*registerEventHandler)(IDataProviderBaseClass *self, void *spare, uint32_t maskLow, uint32_t maskHigh,
                                IDataProviderBaseEventClass *handler);
  IErr *(*deregisterEventHandler)(IDataProviderBaseClass *self, void *spare, uint32_t maskLow, uint32_t maskHigh,
                                  IDataProviderBaseEventClass *handler);
};

// The start of the usual chain: a data source yields a connection, a connection yields statements
// and metadata, a query yields a result set, and a result set yields rows. Each step returns its
// object through the last argument, while the return value carries only the error.
struct IDataSource_Methods {
  IDataProviderBase_Methods base;
  // The six register calls share one signature and differ only in slot, 10 to 15. Exchanging two
  // of them would still compile and would leave the assertion on getConnection true, yet callers
  // using the table by position would register the wrong kind of provider.
  IErr *(*registerSqliteDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*registerFileSysDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*registerWmmDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*registerPopDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*registerZipDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*registerCloudDataProvider)(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
  IErr *(*setSpecifier)(IDataProviderBaseClass *self, const char *specifier);
  IErr *(*getConnection)(IDataProviderBaseClass *self, const char *parameters, IDataProviderBaseClass **connection);
};

struct IConnection_Methods {
  IDataProviderBase_Methods base;
  IErr *(*prepareStatement)(IDataProviderBaseClass *self, const char *sql, IDataProviderBaseClass **statement);
  IErr *(*getDatabaseMetadata)(IDataProviderBaseClass *self, IDataProviderBaseClass **metadata);
  // begin, commit and rollback neither take nor return a transaction token. The transaction is
  // thus identified by the connection object alone, and the caller must make all three calls on
  // the same one.
  IErr *(*begin)(IDataProviderBaseClass *self);
  IErr *(*commit)(IDataProviderBaseClass *self);
  IErr *(*rollback)(IDataProviderBaseClass *self);
};

struct IStatement_Methods {
  IDataProviderBase_Methods base;
  // The only entry here that hands back rows. execute, in the next slot, reports nothing except an
  // error, so a statement whose rows are wanted has to go through this one.
  IErr *(*executeQuery)(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
  IErr *(*execute)(IDataProviderBaseClass *self);
  // Parameters can be set as 32-bit integers or as text; the table has no entry for 64-bit
  // integers, blobs or an explicit null. The result-set and row setters are wider and do accept
  // int64_t and blob values.
  IErr *(*setParameterInteger)(IDataProviderBaseClass *self, int index, int32_t value);
  IErr *(*setParameterString)(IDataProviderBaseClass *self, int index, const char *text);
};

// Catalogues, schemas and tables all come back as ordinary result sets, so they are read with the
// same cursor and column methods as query output. Only getTables takes filters.
struct IMetaData_Methods {
  IDataProviderBase_Methods base;
  IErr *(*getCatalogues)(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
  IErr *(*getSchemas)(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
  IErr *(*getTables)(IDataProviderBaseClass *self, const char *catalogue, const char *schemaPattern,
                     const char *tablePattern, IDataProviderBaseClass **resultSet);
};

typedef IDataProviderBaseClass IDPB;
// A cursor with column access at its current position. Slots 10 to 19 move it, report its size or
// fetch a row object; 20 to 39 read and write columns; 40 and 41 announce changes; 42 to 44 act on
// the row; 45 to 49 exchange images and blobs.
struct IResultSet_Methods {
  IDataProviderBase_Methods base;
  IErr *(*first)(IDPB *self);
  IErr *(*last)(IDPB *self);
  IErr *(*next)(IDPB *self);
  IErr *(*previous)(IDPB *self);
  IErr *(*moveTo)(IDPB *self, int32_t rowNumber);
  IErr *(*moveBy)(IDPB *self, int32_t offset);
  IErr *(*beforeFirst)(IDPB *self);
  IErr *(*afterLast)(IDPB *self);
  IErr *(*getSize)(IDPB *self, int32_t *count);
  // The row comes back under the shared object type, so its methods must be taken from the row
  // table. The numbers do not carry over: getInt is slot 22 on a result set but slot 12 on a row.
  IErr *(*getRow)(IDPB *self, IDPB **row);
  // The answer goes into flag and the return value says only whether the question could be
  // answered. Testing the returned pointer as though it were the answer mixes up a null column
  // with a failed call.
  IErr *(*isNull)(IDPB *self, int column, int *flag);
  IErr *(*getTypeOfValue)(IDPB *self, int column, int *type);
  IErr *(*getInt)(IDPB *self, int column, int32_t *value);
  IErr *(*getLong)(IDPB *self, int column, int64_t *value);
  // The length pointer follows the buffer here but comes before it in getBlob. The ByName variants
  // keep the same difference, so arguments copied from one getter to the other need reordering.
  IErr *(*getString)(IDPB *self, int column, char *buffer, int32_t *length);
  IErr *(*getBlob)(IDPB *self, int column, int32_t *length, void *buffer);
  IErr *(*isNullByName)(IDPB *self, const char *name, int *flag);
  IErr *(*getTypeOfValueByName)(IDPB *self, const char *name, int *type);
  IErr *(*getIntByName)(IDPB *self, const char *name, int32_t *value);
  IErr *(*getLongByName)(IDPB *self, const char *name, int64_t *value);
  IErr *(*getStringByName)(IDPB *self, const char *name, char *buffer, int32_t *length);
  IErr *(*getBlobByName)(IDPB *self, const char *name, int32_t *length, void *buffer);
  IErr *(*setInt)(IDPB *self, int column, int32_t value);
  IErr *(*setLong)(IDPB *self, int column, int64_t value);
  IErr *(*setString)(IDPB *self, int column, const char *text);
  // The length is passed by value and comes last, unlike getBlob, where it is a pointer ahead of
  // the buffer. Blob data carries its own count because, unlike the text given to setString, it
  // may contain zero bytes.
  IErr *(*setBlob)(IDPB *self, int column, const void *data, int32_t length);
  IErr *(*setIntByName)(IDPB *self, const char *name, int32_t value);
  IErr *(*setLongByName)(IDPB *self, const char *name, int64_t value);
  IErr *(*setStringByName)(IDPB *self, const char *name, const char *text);
  IErr *(*setBlobByName)(IDPB *self, const char *name, const void *data, int32_t length);
  IErr *(*fireDataChanged)(IDPB *self, int column);
  IErr *(*fireDataChangedByName)(IDPB *self, const char *name);
  IErr *(*updateRow)(IDPB *self);
  IErr *(*insertRow)(IDPB *self);
  IErr *(*deleteRow)(IDPB *self);
  IErr *(*useColumnForBitmapImage)(IDPB *self, IUnknownBaseClass *bitmap, int column);
  IErr *(*useColumnByNameForBitmapImage)(IDPB *self, IUnknownBaseClass *bitmap, const char *name);
  // Both strings have the same type, so swapping the column name and the file name compiles
  // silently. The ForColumn variant puts the file name first and the column number last, the
  // opposite order.
  IErr *(*loadBlobFromImageFile)(IDPB *self, const char *name, const char *fileName);
  IErr *(*loadBlobFromImageFileForColumn)(IDPB *self, const char *fileName, int column);
  IErr *(*useBitmapImageForColumn)(IDPB *self, IUnknownBaseClass *bitmap, int column);
};

// Repeats the result set's column methods in the same order, ten slots lower, because a row has no
// cursor methods. It adds fireValidate and fireTransformString, saves with update instead of
// updateRow, and has no insert, delete or load-from-image-file entry.
struct IRow_Methods {
  IDataProviderBase_Methods base;
  IErr *(*isNull)(IDPB *self, int column, int *flag);
  IErr *(*getTypeOfValue)(IDPB *self, int column, int *type);
  IErr *(*getInt)(IDPB *self, int column, int32_t *value);
  IErr *(*getLong)(IDPB *self, int column, int64_t *value);
  IErr *(*getString)(IDPB *self, int column, char *buffer, int32_t *length);
  IErr *(*getBlob)(IDPB *self, int column, int32_t *length, void *buffer);
  IErr *(*isNullByName)(IDPB *self, const char *name, int *flag);
  IErr *(*getTypeOfValueByName)(IDPB *self, const char *name, int *type);
  IErr *(*getIntByName)(IDPB *self, const char *name, int32_t *value);
  IErr *(*getLongByName)(IDPB *self, const char *name, int64_t *value);
  IErr *(*getStringByName)(IDPB *self, const char *name, char *buffer, int32_t *length);
  IErr *(*getBlobByName)(IDPB *self, const char *name, int32_t *length, void *buffer);
  IErr *(*setInt)(IDPB *self, int column, int32_t value);
  IErr *(*setLong)(IDPB *self, int column, int64_t value);
  IErr *(*setString)(IDPB *self, int column, const char *text);
  IErr *(*setBlob)(IDPB *self, int column, const void *data, int32_t length);
  IErr *(*setIntByName)(IDPB *self, const char *name, int32_t value);
  IErr *(*setLongByName)(IDPB *self, const char *name, int64_t value);
  IErr *(*setStringByName)(IDPB *self, const char *name, const char *text);
  IErr *(*setBlobByName)(IDPB *self, const char *name, const void *data, int32_t length);
  IErr *(*fireDataChanged)(IDPB *self, int column);
  IErr *(*fireDataChangedByName)(IDPB *self, const char *name);
  IErr *(*fireValidate)(IDPB *self, int column);
  // The buffer is writable and the length is passed by pointer, so a handler's transformed text
  // can replace the caller's in place. That works because transform events are delivered during
  // the call and not queued.
  IErr *(*fireTransformString)(IDPB *self, int column, char *buffer, int32_t *length);
  IErr *(*update)(IDPB *self);
  IErr *(*useColumnForBitmapImage)(IDPB *self, IUnknownBaseClass *bitmap, int column);
  IErr *(*useColumnByNameForBitmapImage)(IDPB *self, IUnknownBaseClass *bitmap, const char *name);
  IErr *(*useBitmapImageForColumn)(IDPB *self, IUnknownBaseClass *bitmap, int column);
};

struct IDataProvider_Methods {
  IDataProviderBase_Methods base;
  IErr *(*getPropertyInteger)(IDPB *self, int number, int32_t *value);
  IErr *(*setPropertyInteger)(IDPB *self, int number, int32_t value);
  // Hands back a pointer through value instead of filling a caller's buffer as the column
  // getString does. There is no length argument, so the caller cannot state a limit.
  IErr *(*getPropertyString)(IDPB *self, int number, void *spare, char **value);
  IErr *(*setPropertyString)(IDPB *self, int number, const char *value);
  IErr *(*getPropertyBlob)(IDPB *self, int number, void **value);
  // The length comes before the data, the reverse of setBlob on rows and result sets. The matching
  // getter returns a pointer alone, with no length beside it.
  IErr *(*setPropertyBlob)(IDPB *self, int number, int32_t length, const void *blob);
};

// Turns a field's byte offset into a table index. With 8-byte function pointers getConnection lies
// at byte 136, and 136 / 8 = 17; with 4-byte pointers it lies at 68, and 68 / 4 = 17. The
// assertions therefore hold for either pointer size.
#define IDATAPROVIDER_SLOT(type, field) (offsetof(type, field) / sizeof(void (*)(void)))
// These assertions fix slot positions, since code that calls by slot number would otherwise run a
// different function after an insertion. For example, getRow is the tenth entry after the ten
// shared slots, so its index is 10 + 9 = 19.
static_assert(IDATAPROVIDER_SLOT(IDataProviderBase_Methods, deregisterEventHandler) == 9, "slot");
static_assert(IDATAPROVIDER_SLOT(IDataSource_Methods, getConnection) == 17, "slot");
static_assert(IDATAPROVIDER_SLOT(IConnection_Methods, rollback) == 14, "slot");
static_assert(IDATAPROVIDER_SLOT(IStatement_Methods, setParameterString) == 13, "slot");
static_assert(IDATAPROVIDER_SLOT(IMetaData_Methods, getTables) == 12, "slot");
static_assert(IDATAPROVIDER_SLOT(IResultSet_Methods, getRow) == 19, "slot");
static_assert(IDATAPROVIDER_SLOT(IResultSet_Methods, getStringByName) == 30, "slot");
static_assert(IDATAPROVIDER_SLOT(IResultSet_Methods, updateRow) == 42, "slot");
// A size check catches an entry added or removed anywhere in the table, including after the last
// field checked by position. It stays true when two entries trade places, so the order needs care
// when editing.
static_assert(sizeof(IResultSet_Methods) == 50 * sizeof(void (*)(void)), "50 slots");
static_assert(IDATAPROVIDER_SLOT(IRow_Methods, update) == 34, "slot");
static_assert(sizeof(IRow_Methods) == 38 * sizeof(void (*)(void)), "38 slots");
static_assert(sizeof(IDataProvider_Methods) == 16 * sizeof(void (*)(void)), "16 slots");

/* ---- the event sink ---------------------------------------------------------------------- */

typedef void (*UE2DataProvider_DataChangedHandler)(struct UE2Application *application, void *handle,
                                                   int32_t reason, int32_t argument, int32_t row,
                                                   int32_t column, void *userData);
// Returns an int where the data-changed handler returns nothing. Validation runs while the firing
// call is still waiting and can use the answer; a data-changed call runs later, when nobody is
// left to receive one.
typedef int (*UE2DataProvider_ValidateHandler)(struct UE2Application *application, void *handle, int32_t reason,
                                               int32_t row, int32_t column, void *userData);
// The verdict travels through accepted, not through a return value. The three untyped arguments
// are passed on as they are, so handler and sender must agree on what each points to.
typedef void (*UE2DataProvider_TransformHandler)(struct UE2Application *application, void *handle, int32_t row,
                                                 int32_t column, int *accepted, void *argument1,
                                                 void *argument2, void *argument3, void *userData);

// Joins the component side to plain client callbacks. An event brings only numbers such as reason,
// row and column; the application, handle and user data that the callbacks also expect are taken
// from the fields here.
struct IDataProviderBaseEventClass {
  IUnknownBaseClass base;
  UE2Event_SyncData guard;
  struct UE2ClientContext *client;
  struct UE2Application *application;
  // A data-changed call may still be queued when the client handle dies, so a value read when the
  // event was fired can be out of date by the time the call runs.
  void *handle; // the client handle served; null once it dies
  // The data-changed record: queued calls run thunk with the record as
  // their user data.
  UE2Event_Fn thunk;
  // The record starts at thunk, part of the way into the sink. The user data of a queued call is
  // therefore not the sink's own address and cannot be cast to a sink pointer.
  UE2Event_Fn cleanup;
  void *self;
  // Each of the three callbacks has its own user-data field directly after it, so a client can set
  // them independently and with different data.
  UE2DataProvider_DataChangedHandler dataChanged;
  void *dataChangedData;
  UE2DataProvider_ValidateHandler validate;
  void *validateData;
  UE2DataProvider_TransformHandler transform;
  void *transformData;
  void *table[6];
};

IDataProviderBaseEventClass *IDataProviderBaseEventClass_new(Kelda_Context *ctx);
IDataProviderBaseEventClass *IDataSourceEventClass_new(Kelda_Context *ctx);
void IDataProviderBaseEventClass_destructor(IUnknownBaseClass *sink);
// Takes the event's numbers without the application or handle, which come from the sink.
// onValidate and onTransform follow the same pattern, but their answers go back to the caller at
// once.
void IDataProviderBaseEventClass_onDataChanged(IDataProviderBaseEventClass *sink, int32_t reason, int32_t argument,
                                               int32_t row, int32_t column);
int IDataProviderBaseEventClass_onValidate(IDataProviderBaseEventClass *sink, int32_t reason, int32_t row,
                                           int32_t column);
void IDataProviderBaseEventClass_onTransform(IDataProviderBaseEventClass *sink, int32_t row, int32_t column,
                                             int *accepted, void *argument1, void *argument2, void *argument3);
void IDataProviderBaseEventClass_onDataChangedDestroy(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *);

/* ---- the shared slots -------------------------------------------------------------------- */

IUnknownBaseClass *IDataProviderBaseClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
InterfaceID IDataProviderBaseClass_getInterfaceID(IDataProviderBaseClass *self);
int32_t IDataProviderBaseClass_getID(IDataProviderBaseClass *self);
IUnknownBaseClass *IDataProviderBaseClass_getParent(IDataProviderBaseClass *self);
IErr *IDataProviderBaseClass_getProperty(IDataProviderBaseClass *self, int number, int32_t *value);
IErr *IDataProviderBaseClass_setProperty(IDataProviderBaseClass *self, int number, intptr_t value);
IErr *IDataProviderBaseClass_registerEventHandler(IDataProviderBaseClass *self, void *spare, uint32_t maskLow,
                                                  uint32_t maskHigh, IDataProviderBaseEventClass *handler);
IErr *IDataProviderBaseClass_deregisterEventHandler(IDataProviderBaseClass *self, void *spare, uint32_t maskLow,
                                                    uint32_t maskHigh, IDataProviderBaseEventClass *handler);
// The entry point for events from the implementation. The registration arrives untyped because the
// implementation knows nothing of interface objects; it leads to the handler whose onDataChanged,
// onValidate or onTransform takes the event further.
int IDataProviderBaseClass_onEventHandler(void *registration, DataProvider_Base *object, DataProvider_Event *event);
int IDataProviderBaseClass_initialiseData(IDataProviderBaseClass *self, void *data);
// Needs the data-provider context as well as the object, unlike the per-class initialise
// functions, which have only the object to work from.
IErr *IDataProviderBaseClass_initialise(IDataProviderBaseClass *self, DataProviderContext *context);
void IDataProviderBaseClass_setDataProviderId(IDataProviderBaseClass *self, int32_t id);
void IDataProviderBase_setRunTimeContext(IDataProviderBaseClass *self, DataProviderRunTimeContext *runTimeContext);
void IDataProviderBaseClass_destructor(IUnknownBaseClass *self);

/* ---- the classes ------------------------------------------------------------------------- */

IDataProviderBaseClass *IDataSourceClass_new(Kelda_Context *ctx);
// The constructors all return the shared object type, so the choice of constructor fixes which
// methods accessor is right for the result.
IDataProviderBaseClass *IConnectionClass_new(Kelda_Context *ctx);
IDataProviderBaseClass *IStatementClass_new(Kelda_Context *ctx);
IDataProviderBaseClass *IResultSetClass_new(Kelda_Context *ctx);
IDataProviderBaseClass *IRowClass_new(Kelda_Context *ctx);
IDataProviderBaseClass *IMetaDataClass_new(Kelda_Context *ctx);
IDataProviderBaseClass *IDataProviderClass_new(Kelda_Context *ctx);

// The methods through an object's table (null for a null object).
IDataSource_Methods *IDataSource_methods(IDataProviderBaseClass *o);
// Each accessor views the object's table as one particular class and must match the object's real
// class. Slot 10 is prepareStatement on a connection but first on a result set, so the wrong
// accessor calls an unrelated function with mismatched arguments.
IConnection_Methods *IConnection_methods(IDataProviderBaseClass *o);
IStatement_Methods *IStatement_methods(IDataProviderBaseClass *o);
IMetaData_Methods *IMetaData_methods(IDataProviderBaseClass *o);
IResultSet_Methods *IResultSet_methods(IDataProviderBaseClass *o);
IRow_Methods *IRow_methods(IDataProviderBaseClass *o);

/* ---- the slots of each class (the tables hold them) ---------------------------------------- */

IErr *IDataSourceClass_registerSqliteDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
// Every declaration from here to the end of this section must keep the exact signature of its
// table field, because C++ rejects a function pointer of another type in the table. A changed
// parameter has to be changed in both places.
IErr *IDataSourceClass_registerFileSysDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
IErr *IDataSourceClass_registerWmmDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
IErr *IDataSourceClass_registerPopDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
IErr *IDataSourceClass_registerZipDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
IErr *IDataSourceClass_registerCloudDataProvider(IDataProviderBaseClass *self, IDataProviderBaseClass **provider);
IErr *IDataSourceClass_setSpecifier(IDataProviderBaseClass *self, const char *specifier);
IErr *IDataSourceClass_getConnection(IDataProviderBaseClass *self, const char *parameters, IDataProviderBaseClass **connection);
IErr *IConnectionClass_prepareStatement(IDataProviderBaseClass *self, const char *sql, IDataProviderBaseClass **statement);
IErr *IConnectionClass_getDatabaseMetadata(IDataProviderBaseClass *self, IDataProviderBaseClass **metadata);
IErr *IConnectionClass_begin(IDataProviderBaseClass *self);
IErr *IConnectionClass_commit(IDataProviderBaseClass *self);
IErr *IConnectionClass_rollback(IDataProviderBaseClass *self);
IErr *IStatementClass_executeQuery(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
IErr *IStatementClass_execute(IDataProviderBaseClass *self);
IErr *IStatementClass_setParameterInteger(IDataProviderBaseClass *self, int index, int32_t value);
IErr *IStatementClass_setParameterString(IDataProviderBaseClass *self, int index, const char *text);
IErr *IMetaDataClass_getCatalogues(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
IErr *IMetaDataClass_getSchemas(IDataProviderBaseClass *self, IDataProviderBaseClass **resultSet);
IErr *IMetaDataClass_getTables(IDataProviderBaseClass *self, const char *catalogue, const char *schemaPattern, const char *tablePattern, IDataProviderBaseClass **resultSet);
IErr *IResultSetClass_first(IDPB *self);
IErr *IResultSetClass_last(IDPB *self);
IErr *IResultSetClass_next(IDPB *self);
IErr *IResultSetClass_previous(IDPB *self);
IErr *IResultSetClass_moveTo(IDPB *self, int32_t rowNumber);
IErr *IResultSetClass_moveBy(IDPB *self, int32_t offset);
IErr *IResultSetClass_beforeFirst(IDPB *self);
IErr *IResultSetClass_afterLast(IDPB *self);
IErr *IResultSetClass_getSize(IDPB *self, int32_t *count);
IErr *IResultSetClass_getRow(IDPB *self, IDPB **row);
IErr *IResultSetClass_isNull(IDPB *self, int column, int *flag);
IErr *IResultSetClass_getTypeOfValue(IDPB *self, int column, int *type);
IErr *IResultSetClass_getInt(IDPB *self, int column, int32_t *value);
IErr *IResultSetClass_getLong(IDPB *self, int column, int64_t *value);
IErr *IResultSetClass_getString(IDPB *self, int column, char *buffer, int32_t *length);
IErr *IResultSetClass_getBlob(IDPB *self, int column, int32_t *length, void *buffer);
IErr *IResultSetClass_isNullByName(IDPB *self, const char *name, int *flag);
IErr *IResultSetClass_getTypeOfValueByName(IDPB *self, const char *name, int *type);
IErr *IResultSetClass_getIntByName(IDPB *self, const char *name, int32_t *value);
IErr *IResultSetClass_getLongByName(IDPB *self, const char *name, int64_t *value);
IErr *IResultSetClass_getStringByName(IDPB *self, const char *name, char *buffer, int32_t *length);
IErr *IResultSetClass_getBlobByName(IDPB *self, const char *name, int32_t *length, void *buffer);
IErr *IResultSetClass_setInt(IDPB *self, int column, int32_t value);
IErr *IResultSetClass_setLong(IDPB *self, int column, int64_t value);
IErr *IResultSetClass_setString(IDPB *self, int column, const char *text);
IErr *IResultSetClass_setBlob(IDPB *self, int column, const void *data, int32_t length);
IErr *IResultSetClass_setIntByName(IDPB *self, const char *name, int32_t value);
IErr *IResultSetClass_setLongByName(IDPB *self, const char *name, int64_t value);
IErr *IResultSetClass_setStringByName(IDPB *self, const char *name, const char *text);
IErr *IResultSetClass_setBlobByName(IDPB *self, const char *name, const void *data, int32_t length);
IErr *IResultSetClass_fireDataChanged(IDPB *self, int column);
IErr *IResultSetClass_fireDataChangedByName(IDPB *self, const char *name);
IErr *IResultSetClass_updateRow(IDPB *self);
IErr *IResultSetClass_insertRow(IDPB *self);
IErr *IResultSetClass_deleteRow(IDPB *self);
IErr *IResultSetClass_useColumnForBitmapImage(IDPB *self, IUnknownBaseClass *bitmap, int column);
IErr *IResultSetClass_useColumnByNameForBitmapImage(IDPB *self, IUnknownBaseClass *bitmap, const char *name);
IErr *IResultSetClass_loadBlobFromImageFile(IDPB *self, const char *name, const char *fileName);
IErr *IResultSetClass_loadBlobFromImageFileForColumn(IDPB *self, const char *fileName, int column);
IErr *IResultSetClass_useBitmapImageForColumn(IDPB *self, IUnknownBaseClass *bitmap, int column);
IErr *IRowClass_isNull(IDPB *self, int column, int *flag);
IErr *IRowClass_getTypeOfValue(IDPB *self, int column, int *type);
IErr *IRowClass_getInt(IDPB *self, int column, int32_t *value);
IErr *IRowClass_getLong(IDPB *self, int column, int64_t *value);
IErr *IRowClass_getString(IDPB *self, int column, char *buffer, int32_t *length);
IErr *IRowClass_getBlob(IDPB *self, int column, int32_t *length, void *buffer);
IErr *IRowClass_isNullByName(IDPB *self, const char *name, int *flag);
IErr *IRowClass_getTypeOfValueByName(IDPB *self, const char *name, int *type);
IErr *IRowClass_getIntByName(IDPB *self, const char *name, int32_t *value);
IErr *IRowClass_getLongByName(IDPB *self, const char *name, int64_t *value);
IErr *IRowClass_getStringByName(IDPB *self, const char *name, char *buffer, int32_t *length);
IErr *IRowClass_getBlobByName(IDPB *self, const char *name, int32_t *length, void *buffer);
IErr *IRowClass_setInt(IDPB *self, int column, int32_t value);
IErr *IRowClass_setLong(IDPB *self, int column, int64_t value);
IErr *IRowClass_setString(IDPB *self, int column, const char *text);
IErr *IRowClass_setBlob(IDPB *self, int column, const void *data, int32_t length);
IErr *IRowClass_setIntByName(IDPB *self, const char *name, int32_t value);
IErr *IRowClass_setLongByName(IDPB *self, const char *name, int64_t value);
IErr *IRowClass_setStringByName(IDPB *self, const char *name, const char *text);
IErr *IRowClass_setBlobByName(IDPB *self, const char *name, const void *data, int32_t length);
IErr *IRowClass_fireDataChanged(IDPB *self, int column);
IErr *IRowClass_fireDataChangedByName(IDPB *self, const char *name);
IErr *IRowClass_fireValidate(IDPB *self, int column);
IErr *IRowClass_fireTransformString(IDPB *self, int column, char *buffer, int32_t *length);
IErr *IRowClass_update(IDPB *self);
IErr *IRowClass_useColumnForBitmapImage(IDPB *self, IUnknownBaseClass *bitmap, int column);
IErr *IRowClass_useColumnByNameForBitmapImage(IDPB *self, IUnknownBaseClass *bitmap, const char *name);
IErr *IRowClass_useBitmapImageForColumn(IDPB *self, IUnknownBaseClass *bitmap, int column);
IErr *IDataProviderClass_getPropertyInteger(IDPB *self, int number, int32_t *value);
IErr *IDataProviderClass_setPropertyInteger(IDPB *self, int number, int32_t value);
IErr *IDataProviderClass_getPropertyString(IDPB *self, int number, void *spare, char **value);
IErr *IDataProviderClass_setPropertyString(IDPB *self, int number, const char *value);
IErr *IDataProviderClass_getPropertyBlob(IDPB *self, int number, void **value);
IErr *IDataProviderClass_setPropertyBlob(IDPB *self, int number, int32_t length, const void *blob);

// Each class's initialise (error 8 for a null object), destructor (the
// shared one) and queryInterface (0 and the class's own id; no table uses it).
IErr *IDataSourceClass_initialise(IDataProviderBaseClass *self);
// Destructors and queryInterface take the base type because they are reached through the part
// common to every component, while initialise takes the data-provider type and is reached through
// the object's own field.
void IDataSourceClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IDataSourceClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IConnectionClass_initialise(IDataProviderBaseClass *self);
void IConnectionClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IConnectionClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IStatementClass_initialise(IDataProviderBaseClass *self);
void IStatementClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IStatementClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IResultSetClass_initialise(IDataProviderBaseClass *self);
void IResultSetClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IResultSetClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IRowClass_initialise(IDataProviderBaseClass *self);
void IRowClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IRowClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IMetaDataClass_initialise(IDataProviderBaseClass *self);
void IMetaDataClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IMetaDataClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErr *IDataProviderClass_initialise(IDataProviderBaseClass *self);
void IDataProviderClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IDataProviderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);

/* ---- the manager ------------------------------------------------------------------------- */

struct IDataProviderMgrClass {
  IUnknownBaseClass base;
  char *name;
  // A manager destroyed before initialise has run holds no such reference, so teardown has to
  // allow for this being unset.
  IComponentMgrClass *componentManager; // one reference once initialised
  DataProviderContext *dataProviders;
  // Component registrations are reported to this separate object, which is why onComponentRegister
  // receives a sink as its first argument and not the manager.
  IComponentRegistrationEventClass *registrationSink;
  DataProviderRunTimeContext *runTimeContext;
};

struct IDataProviderMgr_Methods {
  IComponent_Methods component;
  // The interface id comes first and the data-provider id second; both are plain numbers, so a
  // swap is easy to miss. The object is the return value, which leaves null as the only sign of
  // failure and no IErr to explain it.
  IDataProviderBaseClass *(*createDataProvider)(IDataProviderMgrClass *m, InterfaceID id, int32_t dataProviderId);
  // Neither this nor enumerateDataProviders takes an object or an output pointer, so an error or
  // null is all a caller can get from them.
  IErr *(*deleteDataProvider)(IDataProviderMgrClass *m);
  IErr *(*enumerateDataProviders)(IDataProviderMgrClass *m);
};
// The component methods fill slots 0 to 7, so the manager's own methods begin at 8, not at 10 as
// in the data-provider classes.
static_assert(IDATAPROVIDER_SLOT(IDataProviderMgr_Methods, createDataProvider) == 8, "slot");

// 0; 8 for a null out; 1 when the manager or its context cannot be made.
int DataProviderManager_create(Kelda_Context *ctx, IDataProviderMgrClass **out);
// Reports failure as a null pointer, whereas DataProviderManager_create returns a number with 0
// for success. The two results must be tested in opposite senses.
IDataProviderMgrClass *IDataProviderMgrClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IDataProviderMgrClass_queryInterface(IUnknownBaseClass *m, InterfaceID id);
char *IDataProviderMgrClass_getName(IUnknownBaseClass *m);
InterfaceID IDataProviderMgrClass_getID(IUnknownBaseClass *m);
// Registers the manager's registration sink with the component manager and
// keeps a reference on it; the no-memory error for a null one.
IErr *IDataProviderMgrClass_initialise(IUnknownBaseClass *m, IComponentMgrClass *componentManager);
IErr *IDataProviderMgrClass_save(IUnknownBaseClass *m);    // error 9
IErr *IDataProviderMgrClass_restore(IUnknownBaseClass *m); // error 9
IErr *IDataProviderMgrClass_deleteDataProvider(IDataProviderMgrClass *m);
IErr *IDataProviderMgrClass_enumerateDataProviders(IDataProviderMgrClass *m);
void IDataProviderMgrClass_onComponentRegister(IComponentRegistrationEventClass *sink, IUnknownBaseClass *component,
                                               int flag);
void IDataProviderMgrClass_destructor(IUnknownBaseClass *m);
// A new interface object (one reference) of a data-provider id, or null.
IDataProviderBaseClass *IDataProviderMgrClass_createDataProvider(IDataProviderMgrClass *m, InterfaceID id,
                                                                 int32_t dataProviderId);
// The manager of an engine context (no reference added), or null.
IDataProviderMgrClass *IDataProviderMgrClass_get(Kelda_Context *ctx);
