// Data-provider objects: the implementation layer under every data source,
// connection, statement, result set, row and metadata object.
//
// Every implementation record starts with DataProvider_Base: its class
// table, a parent told of its death, strong and weak counts, event targets,
// a property list and a text buffer. A class table is a struct of function
// pointers; the data-provider context keeps one table per class index,
// built on first use and shared by every object of that class. A driver
// makes an object its own by pointing it at the driver's table (filled from
// the generic class's table, then some slots replaced).
//
// Events (data changed, validate, transform string) go from an object to
// its event targets; the component layer registers its handler objects as
// targets. The lower layer reaches the bitmap control and its data blobs
// through DataProvider_ControlHooks, which the control layer fills.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/url_qstring.h"

struct Kelda_Context;
struct Collection;

// Error codes of the data-provider chain.
enum {
  DataProvider_Err_EventRefused = 0x9801,   // an event was not handled or was refused
  DataProvider_Err_NoRow = 0x9802,          // no such row or column in a window
  DataProvider_Err_IdColumn = 0x9803,       // the id column cannot be set
  DataProvider_Err_WindowType = 0x9804,     // the element's type does not fit (window)
  DataProvider_Err_WindowName = 0x9805,     // unknown column name (window)
  DataProvider_Err_NoAnchor = 0x9808,       // a batch load without loaded rows
  DataProvider_Err_NoColumn = 0x9809,       // no such column in a single row
  DataProvider_Err_RowType = 0x980A,        // the element's type does not fit (single row)
  DataProvider_Err_RowName = 0x980B,        // unknown column name (single row)
  DataProvider_Err_NameColumn = 0x980C,     // a named column could not be made
  DataProvider_Err_Statement = 0x980D,      // a statement failed, stayed busy or changed shape
  DataProvider_Err_Open = 0x980E,
  DataProvider_Err_Prepare = 0x980F,
  DataProvider_Err_Execute = 0x9810,
  DataProvider_Err_Bind = 0x9812,
  DataProvider_Err_NoDriver = 0x9814,       // no driver registered for the scheme
  DataProvider_Err_NotSupported = 0x9815, // [unsupported]
  DataProvider_Err_Begin = 0x9816,
  DataProvider_Err_Commit = 0x9817,
  DataProvider_Err_Rollback = 0x9818,
  DataProvider_Err_WriteRow = 0x981D,      // a row cannot be written back (no statement, table or value)
  DataProvider_Err_Pending = 0x9822,        // a connection still completing its opening
  DataProvider_Err_Last = 0x9824
};

// Interface ids.
enum {
  DataProviderInterfaceID_Base = 0x1090000,
  DataProviderInterfaceID_EventSink = 0x1090001,
  DataProviderInterfaceID_Manager = 0x1090002,
  DataProviderInterfaceID_DataSource = 0x1090100,
  DataProviderInterfaceID_Connection = 0x1090200,
  DataProviderInterfaceID_Statement = 0x1090300,
  DataProviderInterfaceID_ResultSet = 0x1090400,
  DataProviderInterfaceID_Row = 0x1090500,
  DataProviderInterfaceID_MetaData = 0x1090600,
  DataProviderInterfaceID_DataProvider = 0x1090700
};

// Class table indexes of the context, and the slot count of each table.
enum {
  DataProvider_ClassCount = 62,
  DataProvider_Class_DataProvider = 25,
  DataProvider_Class_DataSource = 26,
  DataProvider_Class_Connection = 27,
  DataProvider_Class_Statement = 28,
  DataProvider_Class_ResultSet = 29,
  DataProvider_Class_Row = 30,
  DataProvider_Class_MetaData = 31,
  DataProvider_Class_DriverConnection = 32, // + driver kind
  DataProvider_Class_DriverStatement = 38,
  DataProvider_Class_DriverResultSet = 44,
  DataProvider_Class_DriverRow = 50,
  DataProvider_Class_DriverMetaData = 56
};

// Driver kinds, in the order of the data source's register slots.
enum {
  DataProvider_Driver_Sqlite = 0,
  DataProvider_Driver_FileSys = 1,
  DataProvider_Driver_Wmm = 2,
  DataProvider_Driver_Pop = 3,
  DataProvider_Driver_Zip = 4,
  DataProvider_Driver_Cloud = 5
};

// Event kinds, also the bits of an event mask.
enum {
  DataProvider_Event_DataChanged = 1,
  DataProvider_Event_Validate = 2,
  DataProvider_Event_Transform = 4,
  DataProvider_Event_All = 7
};

typedef struct DataProvider_Base DataProvider_Base;
typedef struct DataProviderContext DataProviderContext;
typedef struct DataProvider_EventsTargetItem DataProvider_EventsTargetItem;

typedef struct DataProvider_Event {
  int32_t version;  // 1
  uint64_t kind;    // 1, 2 or 4
  int32_t reason;   // data changed: what changed (3: a row fired by name)
  int32_t argument; // second data-changed argument
  int32_t row;      // -1 when not known
  int32_t column;
  int *accepted;    // transform: the firing side sets 1, a handler may clear it
  void *extra[3];   // transform: passed through as the firing class defines
} DataProvider_Event;

// A target's callback: result ORed into the fire's result.
typedef int (*DataProvider_EventFn)(void *target, DataProvider_Base *object, DataProvider_Event *event);

struct DataProvider_EventsTargetItem {
  int32_t references;
  void *target;
  int32_t data;
  uint64_t mask;
  DataProvider_EventFn callback; // null once unlinked
  DataProvider_EventsTargetItem *next;
};

// What setEventTarget adds or removes.
typedef struct DataProvider_EventTarget {
  void *target;
  int32_t data;
  uint64_t mask;
  DataProvider_EventFn callback; // null matches any callback on removal
} DataProvider_EventTarget;

// A property node is a decoded query pair: name, value, next.
typedef Url_QString_NameValue DataProvider_Property;

struct DataProvider_Base {
  void *vtable;              // the class table in force
  DataProvider_Base *parent; // told before this object's clean-up; may be null
  int32_t strong;
  int32_t weak;
  uint64_t eventMask;
  DataProvider_EventsTargetItem *targets;
  DataProviderContext *context;
  DataProvider_Property *properties;
  char *text;                // DataProvider_Base_Internal_printf's buffer
  size_t textCapacity;
};

// Slots 0 to 3 of every class table.
typedef struct DataProvider_BaseVtable {
  const char *(*getType)(DataProvider_Base *self);
  void (*notifyChildDestroy)(DataProvider_Base *self, DataProvider_Base *child);
  void (*destroy)(DataProvider_Base *self);
  int (*init)(DataProvider_Base *self);
} DataProvider_BaseVtable;

// Fills the object's (new) table: the class's parent first, then its slots.
typedef void (*DataProvider_InitVtableFn)(DataProviderContext *context, DataProvider_Base *object);

// A driver's connection maker: turns the fresh generic connection into the
// driver's own. dataSource is a DataProvider_DataSource.
struct DataProvider_DataSource;
struct DataProvider_Connection;
typedef int (*DataProvider_ConnectionCreateFn)(struct DataProvider_DataSource *dataSource,
                                               const char *parameters,
                                               struct DataProvider_Connection *connection);

typedef struct DataProvider_DriverEntry {
  char *name; // owned
  DataProvider_ConnectionCreateFn create;
  struct DataProvider_DriverEntry *next;
} DataProvider_DriverEntry;

struct DataProviderContext {
  struct Kelda_Context *engine;
  struct Collection *providers;
  void *manager; // the manager interface
  DataProvider_DriverEntry *drivers;
  void *tables[DataProvider_ClassCount];
};

typedef struct DataProviderRunTimeContext {
  void *owner;
  void *buffers[3];
} DataProviderRunTimeContext;

// The bitmap control and its data blobs as the result sets and rows reach
// them; filled by the control layer, null while it is absent (the image
// column operations then give DataProvider_Err_NotSupported).
typedef struct DataProvider_ControlHooks {
  // The bitmap control held by a bitmap interface, or null.
  void *(*bitmapControl)(void *bitmapInterface);
  // The control context of a control.
  void *(*controlContext)(void *control);
  int (*dataBlobCreate)(void *uiContext, void **blob);
  int (*dataBlobSetBlob)(void *blob, uint8_t *bytes, int32_t length); // takes the bytes
  void (*dataBlobDestroy)(void **blob);
  int (*bitmapSetDataBlob)(void *bitmapControl, void *blob); // takes the blob
  int (*bitmapGetJpegData)(void *bitmapControl, int32_t *length, uint8_t **bytes);
} DataProvider_ControlHooks;

/* ---- objects ------------------------------------------------------------------------- */

void DataProvider_Base_Internal_create(DataProviderContext *context, DataProvider_Base *object);
int DataProvider_Base_init(void);
void DataProvider_Base_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
// Points the object at the context's table of index, building it (slotCount
// slots, filled by initFunction) on first use. 0 or the table's error.
int DataProvider_Base_Class_setVtable(DataProvider_Base *object, DataProviderContext *context, int index,
                                      int slotCount, DataProvider_InitVtableFn initFunction);
DataProvider_Base *DataProvider_Base_addRef(DataProvider_Base *object);
// Drops one strong reference; at 0 the parent is told, the class clean-up
// runs and the record is freed unless weak references remain.
void DataProvider_Base_destroy(DataProvider_Base *object);
DataProvider_Base *DataProvider_Base_createWeakRef(DataProvider_Base *object);
DataProvider_Base *DataProvider_Base_fromWeakRef(DataProvider_Base *weak);
void DataProvider_Base_destroyWeakRef(DataProvider_Base *weak);
int DataProvider_Base_compareWeakRef(DataProvider_Base *a, DataProvider_Base *b);
void DataProvider_Base_setParent(DataProvider_Base *object, DataProvider_Base *parent);
void DataProvider_Base_getParent(DataProvider_Base *object, DataProvider_Base **parent);
const char *DataProvider_Base_Internal_getValue(DataProvider_Base *object, const char *name);
int DataProvider_Base_Internal_setValue(DataProvider_Base *object, const char *name, const char *value);
void DataProvider_Base_Internal_freeProperties(DataProvider_Base *object);
// Decodes the query string into the object's properties, then stores each
// trailing (name, default) pair, up to a null name, whose name is not set.
int DataProvider_Base_Internal_parseParams(DataProvider_Base *object, const char *queryString, ...);
typedef int (*DataProvider_ParseParamsFn)(DataProvider_Base *object, const char *queryString, ...);
// Copies mainName (split at "?": the head stays, the tail goes to parse;
// without "?" the value goes to targetName) and then each named property.
int DataProvider_Base_Internal_copyParams(DataProvider_Base *destination, DataProvider_Base *source,
                                          DataProvider_ParseParamsFn parse, const char *mainName,
                                          const char *targetName, ...);
// Formats at *position (0 when null) into the object's buffer; the buffer
// or null (the position is then -1, and a later call at -1 gives null).
char *DataProvider_Base_Internal_printf(DataProvider_Base *object, int *position, const char *format, ...);
// Null 0; "no", "off", "false" 0 and "yes", "on", "true" 1 in any case;
// otherwise the leading decimal number.
int DataProvider_Base_Internal_convertToInt(const char *text);
int DataProvider_Base_setEventTarget(DataProvider_Base *object, const DataProvider_EventTarget *target,
                                     int add);
// The class table of an object, typed by the caller.
#define DataProvider_vtable(type, object) ((type *)((DataProvider_Base *)(object))->vtable)

/* ---- events ----------------------------------------------------------------------------- */

// 1 without targets, 0 for a null event, else the OR of the callbacks.
int DataProvider_Events_fireEvent(DataProvider_Base *object, DataProvider_Event *event);
int DataProvider_Events_handlesEvent(DataProvider_Base *object, DataProvider_Event *event);
void DataProvider_EventsTargetItem_addRef(DataProvider_EventsTargetItem *item);
void DataProvider_EventsTargetItem_releaseRef(DataProvider_EventsTargetItem *item);

/* ---- context ------------------------------------------------------------------------ */

int DataProviderContext_initialise(struct Kelda_Context *engine, DataProviderContext **context);
void DataProviderContext_finalise(DataProviderContext *context);
DataProviderContext *DataProviderContext_getContext(struct Kelda_Context *engine);
void *DataProviderContext_getVtable(DataProviderContext *context, int index);
int DataProviderContext_addVtable(DataProviderContext *context, int index, size_t byteLength, void **table);
int DataProviderContext_addDataProvider(DataProviderContext *context, void *provider);
void DataProviderContext_removeDataProvider(DataProviderContext *context, void *provider);
int DataProviderRunTimeContext_initialise(struct Kelda_Context *engine, void *owner,
                                          DataProviderRunTimeContext **runTimeContext);
void DataProviderRunTimeContext_finalise(DataProviderRunTimeContext *runTimeContext);
// The control hooks of the engine, or null.
const DataProvider_ControlHooks *DataProvider_controlHooks(DataProviderContext *context);
