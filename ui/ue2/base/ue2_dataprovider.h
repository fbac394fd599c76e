// The UE2 data-provider API: the client handles of data sources,
// connections, statements, metadata, result sets and rows.
//
// Every handle is a UE2DataProviderBase holding one reference on its
// interface object (ui/component/dataproviders/idataprovider.h) and, once a
// handler is set, an event sink. Every call checks the handle (0x10000002
// for a null or dead handle), then its out-parameters (0x10000003), neither
// taking the component lock; then it takes the lock around one interface
// call and turns the IError into a UE2Error (null is success). Data-changed
// handlers run on the UE2 command thread after the call that fired them has
// returned, never once their handle is gone; row validate and transform
// handlers run at once, inside the set or read.
#pragma once

#include <stdint.h>

#include "ui/component/dataproviders/idataprovider.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/graphics/ue2_bitmap.h"

// Pointers to the application are the sole use made of it here, so a forward declaration will do.
// Code that reads its fields must include the full type itself.
struct UE2Application;

// Named ahead of the struct because the struct's own function pointers take a handle of this type.
typedef struct UE2DataProviderBase UE2DataProviderBase;
// Makes the event sink for one kind of handle. The I...EventClass_new functions declared in this
// header have exactly this signature, so they can be passed as they stand.
typedef IDataProviderBaseEventClass *(*UE2DataProvider_SinkFactory)(Kelda_Context *ctx);

// One record serves the whole family. What differs between kinds is data: the id, the sink factory
// and the two function pointers. Code that holds just a base pointer can therefore work through
// these fields without knowing which kind it has.
struct UE2DataProviderBase {
  UE2ClientContext *client;
  struct UE2Application *application;
  // Counts the users of this record. It is separate from the single reference the record holds on
  // its interface object, so sharing a handle does not change the object's own count.
  int32_t references;
  // Kept in the handle because the sink is made late: a handle that never gets a handler needs the
  // factory but never a sink.
  UE2DataProvider_SinkFactory sinkFactory;
  int32_t id;
  // Lets code that sees just the base type end a handle in the way its kind requires.
  void (*destroy)(UE2DataProviderBase *handle);
  // Goes through a function so that the read can happen under the component lock. Reading the
  // field directly skips that.
  IDataProviderBaseClass *(*getInterface)(UE2DataProviderBase *handle);
  IDataProviderBaseClass *interface; // one reference
  IDataProviderBaseEventClass *sink; // made on first use
};

// These names are aliases of one struct, not separate types. The compiler accepts a UE2Row where a
// UE2Connection is expected, so passing the right kind is up to the caller, and functions cannot
// be overloaded by kind.
typedef UE2DataProviderBase UE2DataSource;
typedef UE2DataProviderBase UE2Connection;
typedef UE2DataProviderBase UE2Statement;
typedef UE2DataProviderBase UE2MetaData;
typedef UE2DataProviderBase UE2ResultSet;
typedef UE2DataProviderBase UE2Row;

// The types of UE2Statement_setParameters' list.
enum {
  // Type and value both travel through a variadic call, where the compiler checks neither. A type
  // that does not match the value behind it makes the reader take the wrong argument.
  UE2Statement_String = 0,
  // The value is read back as an int32_t and variadic arguments are not converted to fit, so cast
  // an int64_t or a size_t before passing it.
  UE2Statement_Integer = 1,
  // Uses up a position although its text goes to index 0. With (s, 0, "a", 2, "b", 1, 7, 3) the
  // text "a" goes to position 1, "b" takes the turn of position 2, and the integer 7 lands at
  // position 3.
  UE2Statement_ParameterString = 2,
  // Must close the list, since a variadic call carries no count and the reader would go on into
  // arguments that were never passed. As 3 and anything above it end the list, a further type
  // cannot simply be numbered 4.
  UE2Statement_End = 3
};

// The kinds meet here: what sets one apart comes in as the id, the two functions and the sink
// factory. The new handle comes back through the last argument because the return value is the
// error.
UE2Error *UE2DataProviderBase_createInternal(struct UE2Application *application, InterfaceID id, int size,
                                             IDataProviderBaseClass *(*getInterface)(UE2DataProviderBase *),
                                             void (*destroy)(UE2DataProviderBase *),
                                             UE2DataProvider_SinkFactory sinkFactory,
                                             IDataProviderBaseClass *interface, UE2DataProviderBase **handle);
// Returns nothing, so a caller cannot learn of trouble while a handle is taken down. The signature
// is that of the destroy field.
void UE2DataProviderBase_destroyInternal(UE2DataProviderBase *handle);
// Read *id after a null return and not before: the value and the error travel separately.
UE2Error *UE2DataProviderBase_getID(UE2DataProviderBase *handle, int32_t *id);
UE2DataProviderBase *UE2DataProviderBase_from(UE2DataProviderBase *handle);
int UE2DataProviderBase_detachChild(void);

// The seven functions every kind has: the interface (read under the lock),
// the id, destroy, a handle for an interface, the two property calls and
// the data-changed handler (null removes it).
IDataProviderBaseClass *UE2DataSource_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2DataSource_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2DataSource_destroy(UE2DataProviderBase *handle);
// Takes the client context where the create functions take the application, and returns the handle
// itself. With no UE2Error in the signature, the caller gets no code that says why a handle could
// not be made.
UE2DataProviderBase *UE2DataSource_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
// The value is pointer-wide on the way in, but getProperty hands back 32 bits. On a 64-bit build
// 0x100000001 fits here and has no int32_t form, so read back just those properties whose values
// fit.
UE2Error *UE2DataSource_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2DataSource_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
// The handler runs later, on the command thread. userData must therefore not point into the stack
// frame of the code that sets it, and data shared with other threads needs its own guard.
UE2Error *UE2DataSource_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);
// The connection set repeats the data-source signatures under its own names, which gives each kind
// separate functions to use as its getInterface and destroy pointers.
IDataProviderBaseClass *UE2Connection_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2Connection_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2Connection_destroy(UE2DataProviderBase *handle);
UE2DataProviderBase *UE2Connection_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
UE2Error *UE2Connection_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2Connection_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
UE2Error *UE2Connection_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);
IDataProviderBaseClass *UE2Statement_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2Statement_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2Statement_destroy(UE2DataProviderBase *handle);
UE2DataProviderBase *UE2Statement_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
UE2Error *UE2Statement_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2Statement_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
UE2Error *UE2Statement_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);
IDataProviderBaseClass *UE2MetaData_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2MetaData_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2MetaData_destroy(UE2DataProviderBase *handle);
UE2DataProviderBase *UE2MetaData_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
UE2Error *UE2MetaData_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2MetaData_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
UE2Error *UE2MetaData_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);
IDataProviderBaseClass *UE2ResultSet_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2ResultSet_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2ResultSet_destroy(UE2DataProviderBase *handle);
UE2DataProviderBase *UE2ResultSet_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
UE2Error *UE2ResultSet_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2ResultSet_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
UE2Error *UE2ResultSet_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);
IDataProviderBaseClass *UE2Row_getInterface(UE2DataProviderBase *handle);
UE2Error *UE2Row_getID(UE2DataProviderBase *handle, int32_t *id);
void UE2Row_destroy(UE2DataProviderBase *handle);
UE2DataProviderBase *UE2Row_fromInterface(UE2ClientContext *client, IDataProviderBaseClass *interface);
UE2Error *UE2Row_setProperty(UE2DataProviderBase *handle, int number, intptr_t value);
UE2Error *UE2Row_getProperty(UE2DataProviderBase *handle, int number, int32_t *value);
// A row has two sorts of handler. This one is told of a change afterwards on the command thread,
// while the validate and transform handlers take part in the call itself.
UE2Error *UE2Row_setOnDataChangeHandler(UE2DataProviderBase *handle, UE2DataProvider_DataChangedHandler h,
                                     void *userData);

/* ---- data sources ------------------------------------------------------------------------ */

UE2Error *UE2DataSource_createSqlite(struct UE2Application *app, const char *name, UE2DataSource **out);
// The provider is chosen by which function is called, not by an argument; the signatures are
// otherwise the same, so the code that follows does not depend on the choice.
UE2Error *UE2DataSource_createFileSys(struct UE2Application *app, const char *name, UE2DataSource **out);
UE2Error *UE2DataSource_createWmm(struct UE2Application *app, const char *name, UE2DataSource **out);
UE2Error *UE2DataSource_createPop(struct UE2Application *app, const char *name, UE2DataSource **out);
UE2Error *UE2DataSource_createZip(struct UE2Application *app, const char *name, UE2DataSource **out);
UE2Error *UE2DataSource_createCloud(struct UE2Application *app, const char *name, UE2DataSource **out);
// For a caller that already has the interface object. The named creators above take a name
// instead.
UE2Error *UE2DataSource_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2DataSource **out);
// Start of the usual path: this gives a connection, prepareStatement a statement, executeQuery a
// result set and getRow a row. Each step yields a further handle with a destroy function of its
// own.
UE2Error *UE2DataSource_getConnection(UE2DataSource *handle, const char *parameters, UE2Connection **out);

/* ---- connections, statements, metadata ------------------------------------------------------- */

UE2Error *UE2Connection_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2Connection **out);
UE2Error *UE2Statement_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2Statement **out);
UE2Error *UE2MetaData_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2MetaData **out);
// The handle is checked before the out-parameter, so a dead connection together with a null out
// gives 0x10000002 and not 0x10000003.
UE2Error *UE2Connection_prepareStatement(UE2Connection *c, const char *sql, UE2Statement **out);
UE2Error *UE2Connection_getDatabaseMetadata(UE2Connection *c, UE2MetaData **out);
// The component lock covers one interface call, not the whole transaction. Calls from other
// threads can run between begin and commit, so a caller that needs them kept out must arrange it.
UE2Error *UE2Connection_begin(UE2Connection *c);
UE2Error *UE2Connection_commit(UE2Connection *c);
UE2Error *UE2Connection_rollback(UE2Connection *c);
// Hands back a result set that the caller has to destroy. execute has no out-parameter and leaves
// nothing to clean up.
UE2Error *UE2Statement_executeQuery(UE2Statement *s, UE2ResultSet **out);
UE2Error *UE2Statement_execute(UE2Statement *s);
// (type, value) pairs: 0 a text for the next position, 1 an int32_t, 2 a
// parameter string (index 0); 3 or more ends the list. Positions count
// from 1 and every entry advances them.
UE2Error *UE2Statement_setParameters(UE2Statement *s, ...);
// The answer is an ordinary result set, so metadata is read with the same cursor and column calls
// as query rows.
UE2Error *UE2MetaData_getCatalogues(UE2MetaData *m, UE2ResultSet **out);
UE2Error *UE2MetaData_getSchemas(UE2MetaData *m, UE2ResultSet **out);
UE2Error *UE2MetaData_getTables(UE2MetaData *m, const char *catalogue, const char *schemaPattern,
                                const char *tablePattern, UE2ResultSet **out);

/* ---- result sets ----------------------------------------------------------------------------- */

UE2Error *UE2ResultSet_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2ResultSet **out);
// The cursor position is state of the result set. The column calls below take no row, so they
// depend on where the last move left it, and code sharing a result set must not move it between
// another user's move and read.
UE2Error *UE2ResultSet_first(UE2ResultSet *r);
UE2Error *UE2ResultSet_last(UE2ResultSet *r);
UE2Error *UE2ResultSet_next(UE2ResultSet *r);
UE2Error *UE2ResultSet_previous(UE2ResultSet *r);
UE2Error *UE2ResultSet_moveTo(UE2ResultSet *r, int32_t rowNumber);
// The offset is signed and relative, as in moveBy(r, -2), while moveTo takes a row number. Both
// are int32_t, so mixing them up compiles.
UE2Error *UE2ResultSet_moveBy(UE2ResultSet *r, int32_t offset);
UE2Error *UE2ResultSet_beforeFirst(UE2ResultSet *r);
UE2Error *UE2ResultSet_afterLast(UE2ResultSet *r);
// The lock is given up before the count reaches the caller, so treat the number as a snapshot that
// a later insert or delete can outdate.
UE2Error *UE2ResultSet_getSize(UE2ResultSet *r, int32_t *count);
// The row comes as a handle of its own and is destroyed separately from the result set.
UE2Error *UE2ResultSet_getRow(UE2ResultSet *r, UE2Row **row);
// An int32_t or int64_t has no spare value to stand for a database null. Ask here first when a
// null has to be told apart from a stored 0.
UE2Error *UE2ResultSet_isNull(UE2ResultSet *r, int column, int *flag);
UE2Error *UE2ResultSet_getTypeOfValue(UE2ResultSet *r, int column, int *type);
// Holds at most 2147483647; a column that may contain 3000000000 needs getLong.
UE2Error *UE2ResultSet_getInt(UE2ResultSet *r, int column, int32_t *value);
UE2Error *UE2ResultSet_getLong(UE2ResultSet *r, int column, int64_t *value);
// A null buffer asks for the length (terminator included).
UE2Error *UE2ResultSet_getString(UE2ResultSet *r, int column, char *buffer, int32_t *length);
// A blob may contain zero bytes, so *length is the one measure of its size; do not treat the
// buffer as a terminated string.
UE2Error *UE2ResultSet_getBlob(UE2ResultSet *r, int column, void *buffer, int32_t *length);
// Lookup by name keeps working when a query's columns are reordered, where the numbered calls
// would have to be changed to match.
UE2Error *UE2ResultSet_isNullByName(UE2ResultSet *r, const char *name, int *flag);
UE2Error *UE2ResultSet_getTypeOfValueByName(UE2ResultSet *r, const char *name, int *type);
UE2Error *UE2ResultSet_getIntByName(UE2ResultSet *r, const char *name, int32_t *value);
UE2Error *UE2ResultSet_getLongByName(UE2ResultSet *r, const char *name, int64_t *value);
// For the text "abc" the length is 4, three characters and the terminator. Asking for the length
// and fetching the text are two separately locked calls, so the value can change in between; check
// the second error too.
UE2Error *UE2ResultSet_getStringByName(UE2ResultSet *r, const char *name, char *buffer, int32_t *length);
UE2Error *UE2ResultSet_getBlobByName(UE2ResultSet *r, const char *name, void *buffer, int32_t *length);
UE2Error *UE2ResultSet_setInt(UE2ResultSet *r, int column, int32_t value);
UE2Error *UE2ResultSet_setLong(UE2ResultSet *r, int column, int64_t value);
UE2Error *UE2ResultSet_setString(UE2ResultSet *r, int column, const char *text);
// The length is passed because the data may contain zero bytes. setString has just the terminator
// to go by, so text ends at its first zero.
UE2Error *UE2ResultSet_setBlob(UE2ResultSet *r, int column, const void *data, int32_t length);
UE2Error *UE2ResultSet_setIntByName(UE2ResultSet *r, const char *name, int32_t value);
UE2Error *UE2ResultSet_setLongByName(UE2ResultSet *r, const char *name, int64_t value);
UE2Error *UE2ResultSet_setStringByName(UE2ResultSet *r, const char *name, const char *text);
UE2Error *UE2ResultSet_setBlobByName(UE2ResultSet *r, const char *name, const void *data, int32_t length);
// Takes no values or row number: it relies on the earlier set calls and the cursor position. Check
// the errors of those calls before this one.
UE2Error *UE2ResultSet_updateRow(UE2ResultSet *r);
UE2Error *UE2ResultSet_insertRow(UE2ResultSet *r);
UE2Error *UE2ResultSet_deleteRow(UE2ResultSet *r);
UE2Error *UE2ResultSet_useColumnForBitmapImage(UE2ResultSet *r, UE2Bitmap *bitmap, int column);
UE2Error *UE2ResultSet_useColumnByNameForBitmapImage(UE2ResultSet *r, UE2Bitmap *bitmap, const char *name);
// Both texts are const char pointers, so swapping name and fileName compiles. The column variant
// below puts the file name first.
UE2Error *UE2ResultSet_loadBlobFromImageFile(UE2ResultSet *r, const char *name, const char *fileName);
UE2Error *UE2ResultSet_loadBlobFromImageFileForColumn(UE2ResultSet *r, const char *fileName, int column);
// Has the same signature as useColumnForBitmapImage, so the compiler will not notice if one is
// called in place of the other.
UE2Error *UE2ResultSet_useBitmapImageForColumn(UE2ResultSet *r, UE2Bitmap *bitmap, int column);
IDataProviderBaseEventClass *IResultSetEventClass_new(Kelda_Context *ctx);

/* ---- rows ------------------------------------------------------------------------------------ */

UE2Error *UE2Row_create(struct UE2Application *app, IDataProviderBaseClass *interface, UE2Row **out);
// Runs inside the interface call, so the component lock is held meanwhile. Keep the handler short,
// and never let it wait for a thread that may itself need the lock.
UE2Error *UE2Row_setOnValidateHandler(UE2Row *row, UE2DataProvider_ValidateHandler h, void *userData);
// Like the validate handler it runs before the triggering call returns, so userData is used on the
// thread that makes that call, not on the command thread.
UE2Error *UE2Row_setOnTransformHandler(UE2Row *row, UE2DataProvider_TransformHandler h, void *userData);
UE2Error *UE2Row_isNull(UE2Row *r, int column, int *flag);
UE2Error *UE2Row_getTypeOfValue(UE2Row *r, int column, int *type);
UE2Error *UE2Row_getInt(UE2Row *r, int column, int32_t *value);
UE2Error *UE2Row_getLong(UE2Row *r, int column, int64_t *value);
UE2Error *UE2Row_getString(UE2Row *r, int column, char *buffer, int32_t *length);
UE2Error *UE2Row_getBlob(UE2Row *r, int column, void *buffer, int32_t *length);
UE2Error *UE2Row_isNullByName(UE2Row *r, const char *name, int *flag);
UE2Error *UE2Row_getTypeOfValueByName(UE2Row *r, const char *name, int *type);
UE2Error *UE2Row_getIntByName(UE2Row *r, const char *name, int32_t *value);
UE2Error *UE2Row_getLongByName(UE2Row *r, const char *name, int64_t *value);
UE2Error *UE2Row_getStringByName(UE2Row *r, const char *name, char *buffer, int32_t *length);
UE2Error *UE2Row_getBlobByName(UE2Row *r, const char *name, void *buffer, int32_t *length);
// A validate handler may run before this returns. Do not call it while holding a private lock
// which that handler also takes.
UE2Error *UE2Row_setInt(UE2Row *r, int column, int32_t value);
UE2Error *UE2Row_setLong(UE2Row *r, int column, int64_t value);
UE2Error *UE2Row_setString(UE2Row *r, int column, const char *text);
UE2Error *UE2Row_setBlob(UE2Row *r, int column, const void *data, int32_t length);
UE2Error *UE2Row_setIntByName(UE2Row *r, const char *name, int32_t value);
UE2Error *UE2Row_setLongByName(UE2Row *r, const char *name, int64_t value);
UE2Error *UE2Row_setStringByName(UE2Row *r, const char *name, const char *text);
UE2Error *UE2Row_setBlobByName(UE2Row *r, const char *name, const void *data, int32_t length);
// Takes no values of its own, so set the columns first.
UE2Error *UE2Row_update(UE2Row *r);
UE2Error *UE2Row_useColumnForBitmapImage(UE2Row *r, UE2Bitmap *bitmap, int column);
UE2Error *UE2Row_useColumnByNameForBitmapImage(UE2Row *r, UE2Bitmap *bitmap, const char *name);
IDataProviderBaseEventClass *IRowEventClass_new(Kelda_Context *ctx);
IDataProviderBaseEventClass *IConnectionEventClass_new(Kelda_Context *ctx);
IDataProviderBaseEventClass *IStatementEventClass_new(Kelda_Context *ctx);
IDataProviderBaseEventClass *IMetaDataEventClass_new(Kelda_Context *ctx);
