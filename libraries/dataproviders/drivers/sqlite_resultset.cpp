/*
 * Turns a prepared SQLite statement into a result set whose rows live in memory, and writes
 * altered rows back to the table. Executing a query installs the SQLite method tables, keeps the
 * prepared statement in the result set's one driver slot and gives the window two callbacks, one
 * to load and one to write. The load steps through the statement; the write builds its own INSERT
 * or UPDATE and runs it on the same connection. Rows handed out are thin forwarders onto a pair of
 * records, values and names, and they report changes through events. Column numbers are 1-based in
 * rows and elements but 0-based in the lists given to the write.
 */
#include "libraries/dataproviders/drivers/sqlite_resultset.h"

#include <string.h>

#include "libraries/dataproviders/drivers/resultset_loaders.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/string_buffer.h"

// Short forms for the two generic types; the SQLite side adds no fields of its own, so casts from
// DataProvider_Base lead straight to them.
typedef DataProvider_ResultSet RSet;
typedef DataProvider_Row DRow;

namespace {

const char *resultSetType(DataProvider_Base *) { return "SqliteResultSet"; }
const char *rowType(DataProvider_Base *) { return "SqliteRow"; }

// Slot 0 of the driver array holds the prepared statement. Null covers a missing result set, a
// missing array and an empty slot alike, so callers need one test.
sqlite3_stmt *preparedOf(RSet *r) { return r != nullptr && r->driver != nullptr ? (sqlite3_stmt *)r->driver[0] : nullptr; }

// The name of a 0-based column in the header row, or null.
const char *columnName(Single_Row *header, int index) {
  // Elements count from 1, so index 0 reads element 1. An element that is not a string, or has no
  // data, counts as no name.
  Single_Row_Element *e = Single_Row_element(header, index + 1);
  return e != nullptr && e->type == SingleRow_Type_String && e->data != nullptr ? (const char *)e->data : nullptr;
}

// The length -1 stands for the whole text, and a non-zero result of the append is reported as out
// of memory.
int append(String_Buffer *b, const char *text) { return String_Buffer_append(text, -1, b) != 0 ? Error_OutOfMemory : 0; }

// The INSERT or UPDATE text of the listed columns; 0x981D for a column
// without a name.
int buildSql(String_Buffer *b, const char *table, Single_Row *header, const int32_t *columns, bool insert) {
  // With a header of id, a, b and columns {1, 2, -1}, an update gives UPDATE t SET a=?, b=? WHERE
  // id=? and an insert gives INSERT INTO t ( a, b ) VALUES ( ?, ? ); with each name quoted. Names
  // can't be bound as parameters, so they are the part that needs quoting. The placeholders follow
  // the order of the list, which bindColumns relies on.
  int err = append(b, insert ? "INSERT INTO " : "UPDATE ");
  if (err == 0) err = Sqlite_quoteIdentifier(b, table);
  if (err == 0) err = append(b, insert ? " ( " : " SET ");
  for (int k = 0; err == 0 && columns[k] >= 0; k++) {
    const char *name = columnName(header, columns[k]);
    if (name == nullptr) return DataProvider_Err_WriteRow;
    if (k > 0) err = append(b, ", ");
    if (err == 0) err = Sqlite_quoteIdentifier(b, name);
    if (err == 0 && !insert) err = append(b, "=?");
  }
  if (err != 0) return err;
  if (insert) {
    err = append(b, " ) VALUES ( ");
    // One placeholder for each listed column, walking the same list as the names above so that the
    // two counts agree.
    for (int k = 0; err == 0 && columns[k] >= 0; k++) err = append(b, k > 0 ? ", ?" : "?");
    if (err == 0) err = append(b, " );");
  } else {
    // The first column of the query serves as the key of an update, whatever id column the window
    // has. Its placeholder comes after those of the SET list.
    const char *key = columnName(header, 0);
    if (key == nullptr) return DataProvider_Err_WriteRow;
    err = append(b, " WHERE ");
    if (err == 0) err = Sqlite_quoteIdentifier(b, key);
    if (err == 0) err = append(b, "=?");
  }
  return err;
}

// Sends one event with the row as its source. The result is that of fireEvent, where non-zero
// means the event went through; the callers turn this round into 0 for success. Fields not set
// here stay zero.
int fire(DRow *row, uint64_t kind, int reason, int column, int *accepted, void *extra0, void *extra1) {
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = kind;
  e.reason = reason;
  e.row = -1;
  e.column = column;
  // Both this pointer and the extras may point at a caller's locals, so they hold only for the
  // length of the call.
  e.accepted = accepted;
  e.extra[0] = extra0;
  e.extra[1] = extra1;
  return DataProvider_Events_fireEvent(&row->base, &e);
}

// A row without data yields null here instead of a crash; the row itself must not be null.
Single_Row *values(DRow *row) { return row->data != nullptr ? row->data->values : nullptr; }
Single_Row *names(DRow *row) { return row->data != nullptr ? row->data->names : nullptr; }

} // namespace

/* ---- result sets ---------------------------------------------------------------------------- */

void Sqlite_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The generic table is filled first and the SQLite entries then replace some of its slots. In
  // the other order the generic ones would overwrite them.
  DataProvider_ResultSet_Class_initVtable(context, object);
  DataProvider_ResultSetVtable *t = DataProvider_vtable(DataProvider_ResultSetVtable, object);
  t->base.getType = resultSetType;
  t->base.destroy = Sqlite_ResultSet_Internal_destroy;
  t->base.init = Sqlite_ResultSet_Internal_init;
  t->getRow = Sqlite_ResultSet_Internal_getRow;
}

int Sqlite_ResultSet_Internal_init(DataProvider_Base *) { return 0; }

// Frees the driver array but not the prepared statement in it, which belongs to the statement's
// own data. Clearing the pointer lets a later execute or destroy free it again without harm.
void Sqlite_ResultSet_Internal_destroy(DataProvider_Base *object) {
  RSet *r = (RSet *)object;
  ResultSetWindow_destroy(&r->window);
  Pal_Mem_free(r->driver);
  r->driver = nullptr;
}

// Can be run again on a result set that is already in use: the old driver array is dropped and the
// generic parts are set up anew. On entry the driver field must be null or a heap block, since it
// is freed before anything else sets it.
int Sqlite_ResultSet_Private_executeQuery(RSet *resultSet, DataProvider_Statement *statement) {
  if (resultSet == nullptr) return Error_BadArgument;
  DataProviderContext *context = resultSet->base.context;
  int err = DataProvider_Base_Class_setVtable(&resultSet->base, context,
                                              (int)DataProvider_Class_DriverResultSet + DataProvider_Driver_Sqlite, 44,
                                              Sqlite_ResultSet_Class_initVtable);
  if (err != 0) return err;
  Pal_Mem_free(resultSet->driver);
  resultSet->driver = nullptr;
  // The generic set-up, keeping the references and parent of a result set
  // that already lives.
  DataProvider_Base kept = resultSet->base;
  err = DataProvider_ResultSet_Internal_create(context, resultSet);
  // Put back before the error check, so the counts and the parent survive a failed set-up too.
  resultSet->base.strong = kept.strong;
  resultSet->base.weak = kept.weak;
  resultSet->base.parent = kept.parent;
  if (err != 0) return err;
  resultSet->statement = statement;
  // A single slot, zeroed, for the prepared statement. It has to be filled before the window
  // receives the load callback, which reads it.
  resultSet->driver = (void **)Pal_Mem_calloc(1, sizeof(void *));
  if (resultSet->driver == nullptr) {
    Sqlite_ResultSet_Internal_destroy(&resultSet->base);
    return Error_OutOfMemory;
  }
  Sqlite_StatementData *d = statement != nullptr ? (Sqlite_StatementData *)statement->driver : nullptr;
  // A statement without driver data leaves the slot null, and the load then treats the result as
  // empty.
  resultSet->driver[0] = d != nullptr ? d->statement : nullptr;
  err = ResultSetWindow_initialise(resultSet, &resultSet->window, 0, 1, -1, nullptr, Sqlite_initialLoad, nullptr,
                                   nullptr, -1, nullptr, Sqlite_writeRow, nullptr, 1);
  if (err != 0) Sqlite_ResultSet_Internal_destroy(&resultSet->base);
  return err;
}

// Fills the window from the prepared statement. Without a prepared statement it marks the window
// as loaded and succeeds, leaving the other outputs as they were; without a statement object or
// driver array it fails.
int Sqlite_initialLoad(void *owner, int32_t capacity, ArrayListPtr *loadedRows, Single_Row **namesRow,
                       int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  if (r == nullptr || r->statement == nullptr || r->driver == nullptr) return DataProvider_Err_WriteRow;
  sqlite3_stmt *st = preparedOf(r);
  if (st == nullptr) {
    *state = ResultSetWindow_State_Loaded;
    return 0;
  }
  int err = ResultSet_initialLoad(st, capacity, loadedRows, namesRow, loadCounter, columnCount, columnTypes);
  // An id column already chosen is kept. Otherwise the first column becomes it when its type is
  // SQLITE_INTEGER: types index 0 corresponds to id column 1. Results that start with, say, a text
  // column get none, and inserts then store no row id.
  if (ResultSetWindow_getIdColumn(r->window) < 1 && *columnTypes != nullptr && *columnCount > 0 &&
      (*columnTypes)[0] == SQLITE_INTEGER)
    ResultSetWindow_setIdColumn(r->window, 1);
  return err;
}

// Walks the list and the parameters in step. With columns {2, 4, -1} and firstParameter 1, element
// 3 goes to parameter 1 and element 5 to parameter 2. It stops at the first failure, leaving
// earlier parameters bound, so the caller must not step the statement after an error.
int bindColumns(Single_Row *row, const int32_t *columns, int firstParameter, sqlite3_stmt *statement) {
  int parameter = firstParameter;
  for (int k = 0; columns[k] >= 0; k++, parameter++) {
    Single_Row_Element *e = Single_Row_element(row, columns[k] + 1);
    if (e == nullptr) return DataProvider_Err_NoColumn;
    int rc;
    switch (e->type) {
    case SingleRow_Type_Integer:
      // An integer is held as two 32-bit halves, the high one in word1. With word1 = 1 and word0 =
      // 5 the bound value is 4294967301. The widening to 64 bits must come before the shift.
      rc = sqlite3_bind_int64(statement, parameter, (int64_t)(((uint64_t)e->word1 << 32) | e->word0));
      Debug_printf("bind_int  %d\n", parameter);
      break;
    case SingleRow_Type_String: {
      // A string element without data is bound as an empty text, not as NULL; a NULL needs one of
      // the null types below.
      const char *text = e->data != nullptr ? (const char *)e->data : "";
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the row may change or go away before
      // the statement runs. The length -1 means the text ends at its first zero byte.
      rc = sqlite3_bind_text(statement, parameter, text, -1, SQLITE_TRANSIENT);
      Debug_printf("bind_text %d length=%d\n", parameter, (int)strlen(text));
      break;
    }
    case SingleRow_Type_Blob:
      // Here word0 is the size in bytes. SQLite binds NULL when the data pointer is null, whatever
      // the size.
      rc = sqlite3_bind_blob(statement, parameter, e->data, (int)e->word0, SQLITE_TRANSIENT);
      Debug_printf("bind_blob %d size=%d\n", parameter, (int)e->word0);
      break;
    // The typed nulls differ only inside the row; in the table they all become a plain NULL.
    case SingleRow_Type_Null:
    case SingleRow_Type_NullString:
    case SingleRow_Type_NullInteger:
    case SingleRow_Type_NullBlob:
      rc = sqlite3_bind_null(statement, parameter);
      Debug_printf("bind_null %d\n", parameter);
      break;
    default:
      return DataProvider_Err_WriteRow;
    }
    if (rc != SQLITE_OK) return DataProvider_Err_WriteRow;
  }
  return 0;
}

// Each step runs only while err is still 0, so a failure falls through to the clean-up below. The
// statement prepared here is separate from the query's own and lasts for this one write.
int Sqlite_writeRow(void *owner, Single_Row *row, Single_Row *headerRow, int32_t *columns, int insert) {
  RSet *r = (RSet *)owner;
  DataProvider_Statement *statement = r != nullptr ? r->statement : nullptr;
  Sqlite_StatementData *d = statement != nullptr ? (Sqlite_StatementData *)statement->driver : nullptr;
  const char *table = Sqlite_Statement_Internal_getTableName(statement);
  if (d == nullptr || d->db == nullptr || table == nullptr || row == nullptr || columns == nullptr)
    return DataProvider_Err_WriteRow;
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = buildSql(&b, table, headerRow, columns, insert != 0);
  sqlite3_stmt *st = nullptr;
  // The connection comes from the statement that made the result set, so the write falls under
  // whatever transaction is open there.
  if (err == 0 && sqlite3_prepare_v2(d->db, b.string, -1, &st, nullptr) != SQLITE_OK) err = DataProvider_Err_WriteRow;
  if (err == 0) {
    Debug_printf(insert ? "insert sql = %s\n" : "update sql = %s\n", b.string);
    err = bindColumns(row, columns, 1, st);
    if (err == 0 && !insert) {
      int n = 0;
      while (columns[n] >= 0) n++;
      // The key is bound after the changed columns. For columns {1, 3, -1} n is 2, so the value of
      // column 0 goes to parameter 3, the one in the WHERE clause.
      const int32_t key[2] = {0, -1};
      err = bindColumns(row, key, n + 1, st);
    }
  }
  // SQLite keeps what it needs of the text once it is prepared, so the buffer can go before the
  // step. The debug print above still needs it.
  String_Buffer_free(&b);
  // Neither statement returns rows, so SQLITE_DONE is the only success; a busy database or a
  // broken constraint ends here as a write error.
  if (err == 0 && sqlite3_step(st) != SQLITE_DONE) err = DataProvider_Err_WriteRow;
  if (err == 0 && insert) {
    // A value below 1 means the window has no id column, and the new row id is then not stored.
    int id = ResultSetWindow_getIdColumn(r->window);
    // A row with a marker is taken as it is; otherwise the id column is made sure of first, and a
    // failure there becomes the result.
    if (id >= 1 && (row->marker != nullptr || (err = Single_Row_ensureColumn(row, id, SingleRow_Type_Integer)) == 0)) {
      // The whole 64-bit row id, whatever the element held before.
      Single_Row_Element *e = Single_Row_element(row, id);
      if (e == nullptr) return DataProvider_Err_NoColumn;
      // Read right after the step, because another insert on this connection would replace the
      // value.
      uint64_t rowid = (uint64_t)sqlite3_last_insert_rowid(d->db);
      Single_Row_clearRowValue(e);
      e->type = SingleRow_Type_Integer;
      // The reverse of the joining in bindColumns: row id 4294967301 is stored as word0 = 5 and
      // word1 = 1.
      e->word0 = (uint32_t)rowid;
      e->word1 = (uint32_t)(rowid >> 32);
    }
  }
  if (err == 0) {
    // Only a written row loses its changed marks: a failed write (a busy
    // database, a constraint) keeps the change for the next attempt.
    row->changed = 0;
    // Elements run from 1 up to and including the size.
    for (int c = 1; c <= Single_Row_size(row); c++) Single_Row_element(row, c)->changed = 0;
  }
  // Finalising null does nothing, so this also serves the paths where no statement was prepared.
  sqlite3_finalize(st);
  return err;
}

// Fetches the window's current values and names and builds the row from them. When the window
// reports an error, the caller's row is left untouched.
int Sqlite_ResultSet_Internal_getRow(RSet *resultSet, DRow *row) {
  Single_Row *data = nullptr, *header = nullptr;
  int err = ResultSetWindow_getRow(resultSet->window, &data, &header);
  if (err != 0) return err;
  return Sqlite_Row_Internal_create(resultSet->base.context, resultSet, data, header, row);
}

/* ---- rows ------------------------------------------------------------------------------------- */

void Sqlite_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // As with result sets, the generic table comes first and the SQLite slots are laid over it.
  DataProvider_Row_Class_initVtable(context, object);
  DataProvider_RowVtable *t = DataProvider_vtable(DataProvider_RowVtable, object);
  t->base.getType = rowType;
  t->base.destroy = Sqlite_Row_Internal_destroy;
  t->base.init = Sqlite_Row_Internal_init;
  t->isNull = Sqlite_Row_Internal_isNull;
  t->getTypeOfValue = Sqlite_Row_Internal_getTypeOfValue;
  t->getInt = Sqlite_Row_Internal_getInt;
  t->getLong = Sqlite_Row_Internal_getLong;
  t->getString = Sqlite_Row_Internal_getString;
  t->getBlob = Sqlite_Row_Internal_getBlob;
  t->isNullByName = Sqlite_Row_Internal_isNullByName;
  t->getTypeOfValueByName = Sqlite_Row_Internal_getTypeOfValueByName;
  t->getIntByName = Sqlite_Row_Internal_getIntByName;
  t->getLongByName = Sqlite_Row_Internal_getLongByName;
  t->getStringByName = Sqlite_Row_Internal_getStringByName;
  t->getBlobByName = Sqlite_Row_Internal_getBlobByName;
  t->setInt = Sqlite_Row_Internal_setInt;
  t->setLong = Sqlite_Row_Internal_setLong;
  t->setString = Sqlite_Row_Internal_setString;
  t->setBlob = Sqlite_Row_Internal_setBlob;
  t->setIntByName = Sqlite_Row_Internal_setIntByName;
  t->setLongByName = Sqlite_Row_Internal_setLongByName;
  t->setStringByName = Sqlite_Row_Internal_setStringByName;
  t->setBlobByName = Sqlite_Row_Internal_setBlobByName;
  t->fireDataChanged = Sqlite_Row_Internal_fireDataChanged;
  t->fireDataChangedByName = Sqlite_Row_Internal_fireDataChangedByName;
  t->fireValidate = Sqlite_Row_Internal_fireValidate;
  t->fireTransformString = Sqlite_Row_Internal_fireTransformString;
}

int Sqlite_Row_Internal_init(DataProvider_Base *) { return 0; }

// Releases both records, then the block that holds them. A row that was never filled, or was
// destroyed before, has null data and is left alone.
void Sqlite_Row_Internal_destroy(DataProvider_Base *object) {
  DRow *r = (DRow *)object;
  if (r->data == nullptr) return;
  Single_Row_destroy(r->data->values);
  Single_Row_destroy(r->data->names);
  Pal_Mem_free(r->data);
  r->data = nullptr;
}

int Sqlite_Row_Internal_create(DataProviderContext *context, RSet *resultSet, Single_Row *dataRow,
                               Single_Row *headerRow, DRow *row) {
  if (row == nullptr) return Error_BadArgument;
  // The method table is installed before the row is filled, so the row already has the SQLite
  // methods when the generic set-up runs.
  int err = DataProvider_Base_Class_setVtable(&row->base, context,
                                              (int)DataProvider_Class_DriverRow + DataProvider_Driver_Sqlite, 32,
                                              Sqlite_Row_Class_initVtable);
  if (err != 0) return err;
  return DataProvider_Row_Internal_createFromResultSet(context, resultSet, dataRow, headerRow, row);
}

// Defines one accessor that only forwards. Both params and args are passed with their own
// parentheses, so the commas inside them don't split the macro's arguments.
#define SQLITE_ROW_BY_COLUMN(name, fn, params, args)                                                     \
  int Sqlite_Row_Internal_##name params { return fn args; }

// The by-name forms pass the values first and the names second. The string getter takes buffer
// then length, the blob getter length then buffer, so the two are easy to swap. The setters here
// neither fire an event nor write to the table; that is left to the fire methods and the window's
// write callback.
SQLITE_ROW_BY_COLUMN(isNull, Single_Row_isNull, (DRow * row, int c, int *f), (values(row), c, f))
SQLITE_ROW_BY_COLUMN(getTypeOfValue, Single_Row_getTypeOfValue, (DRow * row, int c, int *t), (values(row), c, t))
SQLITE_ROW_BY_COLUMN(getInt, Single_Row_getInt, (DRow * row, int c, int32_t *v), (values(row), c, v))
SQLITE_ROW_BY_COLUMN(getLong, Single_Row_getLong, (DRow * row, int c, int64_t *v), (values(row), c, v))
SQLITE_ROW_BY_COLUMN(getString, Single_Row_getString, (DRow * row, int c, char *b, int32_t *l),
                     (values(row), c, b, l))
SQLITE_ROW_BY_COLUMN(getBlob, Single_Row_getBlob, (DRow * row, int c, int32_t *l, void *b), (values(row), c, l, b))
SQLITE_ROW_BY_COLUMN(isNullByName, Single_Row_isNullByName, (DRow * row, const char *n, int *f),
                     (values(row), names(row), n, f))
SQLITE_ROW_BY_COLUMN(getTypeOfValueByName, Single_Row_getTypeOfValueByName, (DRow * row, const char *n, int *t),
                     (values(row), names(row), n, t))
SQLITE_ROW_BY_COLUMN(getIntByName, Single_Row_getIntByName, (DRow * row, const char *n, int32_t *v),
                     (values(row), names(row), n, v))
SQLITE_ROW_BY_COLUMN(getLongByName, Single_Row_getLongByName, (DRow * row, const char *n, int64_t *v),
                     (values(row), names(row), n, v))
SQLITE_ROW_BY_COLUMN(getStringByName, Single_Row_getStringByName,
                     (DRow * row, const char *n, char *b, int32_t *l), (values(row), names(row), n, b, l))
SQLITE_ROW_BY_COLUMN(getBlobByName, Single_Row_getBlobByName, (DRow * row, const char *n, int32_t *l, void *b),
                     (values(row), names(row), n, l, b))
SQLITE_ROW_BY_COLUMN(setInt, Single_Row_setInt, (DRow * row, int c, int32_t v), (values(row), c, v))
SQLITE_ROW_BY_COLUMN(setLong, Single_Row_setLong, (DRow * row, int c, int64_t v), (values(row), c, v))
SQLITE_ROW_BY_COLUMN(setString, Single_Row_setString, (DRow * row, int c, const char *t), (values(row), c, t))
SQLITE_ROW_BY_COLUMN(setBlob, Single_Row_setBlob, (DRow * row, int c, const void *d, int32_t l),
                     (values(row), c, d, l))
SQLITE_ROW_BY_COLUMN(setIntByName, Single_Row_setIntByName, (DRow * row, const char *n, int32_t v),
                     (values(row), names(row), n, v))
SQLITE_ROW_BY_COLUMN(setLongByName, Single_Row_setLongByName, (DRow * row, const char *n, int64_t v),
                     (values(row), names(row), n, v))
SQLITE_ROW_BY_COLUMN(setStringByName, Single_Row_setStringByName, (DRow * row, const char *n, const char *t),
                     (values(row), names(row), n, t))
SQLITE_ROW_BY_COLUMN(setBlobByName, Single_Row_setBlobByName, (DRow * row, const char *n, const void *d, int32_t l),
                     (values(row), names(row), n, d, l))

int Sqlite_Row_Internal_fireDataChanged(DRow *row, int column) {
  // Non-zero from fire means accepted, which becomes 0 here; a refusal becomes
  // DataProvider_Err_EventRefused.
  return fire(row, DataProvider_Event_DataChanged, 0, column, nullptr, nullptr, nullptr) != 0
             ? 0
             : DataProvider_Err_EventRefused;
}

int Sqlite_Row_Internal_fireDataChangedByName(DRow *row, const char *name) {
  // The name is looked up in the row's header, and the resulting number goes into the event as it
  // is. Listeners can tell this form from the one by column by its reason, 3 instead of 0.
  int column = Single_Row_getColumnFromColumnName(names(row), name);
  return fire(row, DataProvider_Event_DataChanged, 3, column, nullptr, nullptr, nullptr) != 0
             ? 0
             : DataProvider_Err_EventRefused;
}

int Sqlite_Row_Internal_fireValidate(DRow *row, int column) {
  // Differs from the data-changed event only in its kind; a refusal tells the caller that the
  // value was not accepted.
  return fire(row, DataProvider_Event_Validate, 0, column, nullptr, nullptr, nullptr) != 0
             ? 0
             : DataProvider_Err_EventRefused;
}

int Sqlite_Row_Internal_fireTransformString(DRow *row, int column, char *buffer, int32_t *length) {
  // Starts as accepted, so a listener that leaves the flag alone agrees.
  int accepted = 1;
  // The extras carry the length first and the buffer second, the reverse of this method's own
  // parameters. Listeners work directly on the caller's buffer and length.
  int fired = fire(row, DataProvider_Event_Transform, 0, column, &accepted, length, buffer);
  // Both must agree: an event that went through with accepted set to 0 is still a refusal.
  return fired != 0 && accepted ? 0 : DataProvider_Err_EventRefused;
}
