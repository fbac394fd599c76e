// Single rows and the result-set window.
//
// A Single_Row holds one typed value (element) per column; a names row
// holds the column names as strings, element n naming column n. Rows of a
// result carry a write-row marker and are changed in place (their elements
// keep their types); rows without one (new, standalone and names rows) grow
// as they are set. Column numbers are 1-based everywhere.
//
// A ResultSetWindow keeps a bounded list of loaded rows of a result, a
// current row, the column names and types, and the driver callbacks that
// load rows forwards and backwards, count the result and write changed,
// inserted and deleted rows back. Every move writes back the changed row it
// leaves; loads drop rows at the far end so that at most the capacity stays
// loaded. Row numbers given to moveTo are 1-based.
#pragma once

#include <stdint.h>

struct ArrayListPtr;
struct ArrayListStruct;

// Element type codes.
enum {
  SingleRow_Type_Unknown = 0,
  SingleRow_Type_Integer = 1,
  SingleRow_Type_Float = 2,
  SingleRow_Type_String = 3,
  SingleRow_Type_Blob = 4,
  SingleRow_Type_Null = 5,
  SingleRow_Type_NullString = 6,
  SingleRow_Type_NullInteger = 7,
  SingleRow_Type_NullBlob = 8
};

// The most columns a row or window accepts.
enum { SingleRow_MaxColumns = 2000 };

typedef struct Single_Row_Element {
  int32_t type;
  int32_t changed;
  uint32_t word0; // integer: low word; blob: length
  uint32_t word1; // integer: high word
  void *data;     // string: owned text; blob: owned bytes
} Single_Row_Element;

typedef int (*Single_Row_WriteRowFn)(void);

typedef struct Single_Row {
  Single_Row_WriteRowFn marker; // set on rows of a result
  int32_t rowNumber;            // 1-based, set by the loader
  int32_t references;
  int32_t changed;
  struct ArrayListStruct *values; // Single_Row_Element
} Single_Row;

// The marker of rows of a result; never called for the write itself.
int SqliteWriteRowFn(void);

// A row without marker (reference count 1, no elements), or null.
Single_Row *Single_Row_create(int initialSize, int growth);
void Single_Row_destroy(Single_Row *row);
int Single_Row_size(const Single_Row *row);
// The element of a 1-based column, or null.
Single_Row_Element *Single_Row_element(const Single_Row *row, int column);

int Single_Row_getInt(Single_Row *row, int column, int32_t *value);
int Single_Row_getLong(Single_Row *row, int column, int64_t *value);
int Single_Row_getTypeOfValue(Single_Row *row, int column, int *type);
int Single_Row_isNull(Single_Row *row, int column, int *flag);
// Writes the text when buffer is given; length is always the size needed
// with the terminator.
int Single_Row_getString(Single_Row *row, int column, char *buffer, int32_t *length);
int Single_Row_getBlob(Single_Row *row, int column, int32_t *length, void *buffer);
int Single_Row_setInt(Single_Row *row, int column, int32_t value);
int Single_Row_setLong(Single_Row *row, int column, int64_t value);
int Single_Row_setString(Single_Row *row, int column, const char *text);
int Single_Row_setBlob(Single_Row *row, int column, const void *data, int32_t length);
int Single_Row_getDouble(Single_Row *row, int column, double *value);
int Single_Row_setDouble(Single_Row *row, int column, double value);
int Single_Row_getColumnFromColumnName(Single_Row *namesRow, const char *name);
// Appends NULL elements up to the column, the last one of type (rows
// without marker); 0x9802 beyond SingleRow_MaxColumns.
int Single_Row_ensureColumn(Single_Row *row, int column, int type);
void Single_Row_clearRowValue(Single_Row_Element *element);
void Single_Row_destroyElementStruct(void *element);

int Single_Row_isNullByName(Single_Row *row, Single_Row *names, const char *name, int *flag);
int Single_Row_getTypeOfValueByName(Single_Row *row, Single_Row *names, const char *name, int *type);
int Single_Row_getIntByName(Single_Row *row, Single_Row *names, const char *name, int32_t *value);
int Single_Row_getLongByName(Single_Row *row, Single_Row *names, const char *name, int64_t *value);
int Single_Row_getStringByName(Single_Row *row, Single_Row *names, const char *name, char *buffer,
                               int32_t *length);
int Single_Row_getBlobByName(Single_Row *row, Single_Row *names, const char *name, int32_t *length,
                             void *buffer);
int Single_Row_setIntByName(Single_Row *row, Single_Row *names, const char *name, int32_t value);
int Single_Row_setLongByName(Single_Row *row, Single_Row *names, const char *name, int64_t value);
int Single_Row_setStringByName(Single_Row *row, Single_Row *names, const char *name, const char *text);
int Single_Row_setBlobByName(Single_Row *row, Single_Row *names, const char *name, const void *data,
                             int32_t length);
int Single_Row_getDoubleByName(Single_Row *row, Single_Row *names, const char *name, double *value);
int Single_Row_setDoubleByName(Single_Row *row, Single_Row *names, const char *name, double value);

/* ---- the window ------------------------------------------------------------------------ */

enum {
  ResultSetWindow_BeforeFirst = -1,
  ResultSetWindow_AfterLast = -2,
  ResultSetWindow_PendingLast = -3
};

enum {
  ResultSetWindow_State_Empty = 0,
  ResultSetWindow_State_Loaded = 1,
  ResultSetWindow_State_Inserting = 4
};

typedef int (*ResultSetWindow_CountFn)(void *owner, int32_t *count);
typedef int (*ResultSetWindow_InitialLoadFn)(void *owner, int32_t capacity, struct ArrayListPtr *rows,
                                             Single_Row **names, int32_t *loadCounter,
                                             int32_t *columnCount, int32_t *state, int32_t **types);
// Appends to newRows the rows after the last loaded row (forward) or, nearest
// first, before the first (backward).
typedef int (*ResultSetWindow_LoadFn)(void *owner, struct ArrayListPtr *rows, int32_t columnCount,
                                      int32_t *types, int32_t parameter1, int32_t *parameter2,
                                      struct ArrayListPtr *newRows);
// columns: 0-based indexes ended by -1; insert 1 for a new row.
typedef int (*ResultSetWindow_WriteRowFn)(void *owner, Single_Row *row, Single_Row *names,
                                          int32_t *columns, int insert);
typedef int (*ResultSetWindow_DeleteRowFn)(void *owner, Single_Row *row, Single_Row *names);

typedef struct ResultSetWindow {
  int32_t capacity;
  int32_t position;
  int32_t windowStart;
  int32_t loadCounter;
  int32_t state;
  int32_t savedState;
  int32_t columnCount;
  int32_t flagWord;
  int32_t writeBack;
  Single_Row *names;
  struct ArrayListPtr *rows;
  Single_Row *current;
  int32_t *types;
  void *owner;
  Single_Row *insertRow;
  int32_t idColumn;
  int32_t loaderParameter1;
  int32_t *loaderParameter2;
  ResultSetWindow_CountFn count;
  ResultSetWindow_InitialLoadFn initialLoad;
  ResultSetWindow_LoadFn loadForward;
  ResultSetWindow_LoadFn loadBackward;
  ResultSetWindow_WriteRowFn writeRow;
  ResultSetWindow_DeleteRowFn deleteRow;
  void *changesHandler;
} ResultSetWindow;

int ResultSetWindow_initialise(void *owner, ResultSetWindow **window, int32_t capacity, int32_t flagWord,
                               int32_t idColumn, ResultSetWindow_CountFn count,
                               ResultSetWindow_InitialLoadFn initialLoad, ResultSetWindow_LoadFn loadForward,
                               ResultSetWindow_LoadFn loadBackward, int32_t loaderParameter1,
                               int32_t *loaderParameter2, ResultSetWindow_WriteRowFn writeRow,
                               ResultSetWindow_DeleteRowFn deleteRow, int32_t writeBack);
void ResultSetWindow_destroy(ResultSetWindow **window);
// A row of a result (marker set, reference count 1, no elements), or null.
Single_Row *ResultSetWindow_newRow(int32_t rowNumber, int32_t columnCount);

int ResultSetWindow_first(ResultSetWindow *w);
int ResultSetWindow_last(ResultSetWindow *w);
int ResultSetWindow_next(ResultSetWindow *w);
int ResultSetWindow_previous(ResultSetWindow *w);
int ResultSetWindow_beforeFirst(ResultSetWindow *w);
int ResultSetWindow_afterLast(ResultSetWindow *w);
int ResultSetWindow_moveTo(ResultSetWindow *w, int32_t rowNumber);
int ResultSetWindow_moveBy(ResultSetWindow *w, int32_t offset);
int ResultSetWindow_getSize(ResultSetWindow *w, int32_t *count);
int ResultSetWindow_sizeLoaded(ResultSetWindow *w);
int ResultSetWindow_currentPos(ResultSetWindow *w);
Single_Row *ResultSetWindow_currentRow(ResultSetWindow *w);
int ResultSetWindow_getRow(ResultSetWindow *w, Single_Row **row, Single_Row **names);

int ResultSetWindow_getInt(ResultSetWindow *w, int column, int32_t *value);
int ResultSetWindow_getLong(ResultSetWindow *w, int column, int64_t *value);
int ResultSetWindow_getTypeOfValue(ResultSetWindow *w, int column, int *type);
int ResultSetWindow_isNull(ResultSetWindow *w, int column, int *flag);
int ResultSetWindow_getString(ResultSetWindow *w, int column, char *buffer, int32_t *length);
int ResultSetWindow_getBlob(ResultSetWindow *w, int column, int32_t *length, void *buffer);
int ResultSetWindow_setInt(ResultSetWindow *w, int column, int32_t value);
int ResultSetWindow_setLong(ResultSetWindow *w, int column, int64_t value);
int ResultSetWindow_setString(ResultSetWindow *w, int column, const char *text);
int ResultSetWindow_setBlob(ResultSetWindow *w, int column, const void *data, int32_t length);
int ResultSetWindow_getIntByName(ResultSetWindow *w, const char *name, int32_t *value);
int ResultSetWindow_getLongByName(ResultSetWindow *w, const char *name, int64_t *value);
int ResultSetWindow_getTypeOfValueByName(ResultSetWindow *w, const char *name, int *type);
int ResultSetWindow_isNullByName(ResultSetWindow *w, const char *name, int *flag);
int ResultSetWindow_getStringByName(ResultSetWindow *w, const char *name, char *buffer, int32_t *length);
int ResultSetWindow_getBlobByName(ResultSetWindow *w, const char *name, int32_t *length, void *buffer);
int ResultSetWindow_setIntByName(ResultSetWindow *w, const char *name, int32_t value);
int ResultSetWindow_setLongByName(ResultSetWindow *w, const char *name, int64_t value);
int ResultSetWindow_setStringByName(ResultSetWindow *w, const char *name, const char *text);
int ResultSetWindow_setBlobByName(ResultSetWindow *w, const char *name, const void *data, int32_t length);
int ResultSetWindow_getDouble(ResultSetWindow *w, int column, double *value);
int ResultSetWindow_setDouble(ResultSetWindow *w, int column, double value);
int ResultSetWindow_getDoubleByName(ResultSetWindow *w, const char *name, double *value);
int ResultSetWindow_setDoubleByName(ResultSetWindow *w, const char *name, double value);
int ResultSetWindow_getColumnFromName(ResultSetWindow *w, const char *name);
int ResultSetWindow_getColumnType(ResultSetWindow *w, Single_Row_Element *element, int columnIndex);
int ResultSetWindow_useMetaDataToGetColumnType(ResultSetWindow *w, int columnIndex);
int ResultSetWindow_ensureColumn(ResultSetWindow *w, Single_Row *row, int columnIndex, int type);
int ResultSetWindow_insertRow(ResultSetWindow *w);
int ResultSetWindow_updateRow(ResultSetWindow *w);
int ResultSetWindow_deleteRow(ResultSetWindow *w);
void ResultSetWindow_reinit(ResultSetWindow *w);
int ResultSetWindow_getIdColumn(ResultSetWindow *w);
void ResultSetWindow_setIdColumn(ResultSetWindow *w, int column);
void *ResultSetWindow_getChangesHandler(ResultSetWindow *w);
void ResultSetWindow_setChangesHandler(ResultSetWindow *w, void *handler);
void ResultSetWindow_setOwner(ResultSetWindow *w, void *owner);
void printWindow(ResultSetWindow *w);
void printRow(Single_Row *row, const char *label);
