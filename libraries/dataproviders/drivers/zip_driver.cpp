/*
 * Serves the entries of one folder as a read-only table through the generic data-provider classes.
 * Creating a connection installs the vtable, gathers the parameters and checks that the archive
 * exists, but lists nothing yet. Executing a query hooks Zip_initialLoad and Zip_writeRow into a
 * result set; the first turns the folder's entries into rows, and getRow later hands them out from
 * the result set's window. The folder comes from the connection's own values, so the connection
 * must still be there when the load runs. Writes and transactions are refused.
 */
#include "libraries/dataproviders/drivers/zip_driver.h"

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

typedef DataProvider_ResultSet RSet;

namespace {

const char *connectionType(DataProvider_Base *) { return "ZipConnection"; }
const char *resultSetType(DataProvider_Base *) { return "ZipResultSet"; }

// Names and types pair up by index, and entryRow appends its values in this same order, so a
// column added or moved here must change in all three places, along with the count of 8.
const char *const ColumnNames[8] = {"name", "attrib", "type", "modifiedTime", "size", "packed", "path", "accessTime"};
const int32_t ColumnTypes[8] = {SingleRow_Type_String,  SingleRow_Type_Integer, SingleRow_Type_Integer,
                                SingleRow_Type_Integer, SingleRow_Type_Integer, SingleRow_Type_Integer,
                                SingleRow_Type_String,  SingleRow_Type_Integer};

// The caller frees the result with Pal_Mem_free. Null means the allocation failed, and entryRow
// then drops that entry.
char *toUtf8(const uint16_t *s) {
  size_t bytes = 0, units = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &bytes, &units);
  char *out = (char *)Pal_Mem_malloc(bytes + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

// True for "." and ".."; names such as ".a" and "..a" are ordinary. A later character is read only
// when the one before it was a dot, so nothing is read past the end of a short name.
bool dotName(const uint16_t *n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// One listed entry as a row; 0, or 1 when the row itself cannot be made.
int entryRow(const uint16_t *name, const File_Info &info, const char *folder, int32_t number, ArrayListPtr *rows) {
  // Failing to get a row ends the whole listing, while a failure in filling the row costs just
  // this entry.
  Single_Row *row = ResultSetWindow_newRow(number, 8);
  if (row == nullptr) return Error_OutOfMemory;
  char *utf8 = toUtf8(name);
  bool directory = (info.attributes & File_Attr_Directory) != 0;
  Debug_printf("%s%s", utf8 != nullptr ? utf8 : "", directory ? " - directory\n" : " - file\n");
  // The cast comes before the shift so that it runs in 64 bits: sizeHigh 1 and sizeLow 5 give
  // 4294967301.
  uint64_t size = (uint64_t)info.sizeHigh << 32 | info.sizeLow;
  // The appends follow the order of ColumnNames. After the first failure the rest are passed over,
  // so a row that reaches ReadOnly_addRow has all eight values.
  int err = utf8 != nullptr ? ReadOnly_appendString(row, utf8) : Error_OutOfMemory;
  if (err == 0) err = ReadOnly_appendInt(row, (int32_t)info.attributes);
  if (err == 0) err = ReadOnly_appendInt(row, (int32_t)File_getTypeFromFileExtension(name, nullptr));
  if (err == 0) err = ReadOnly_appendInt(row, info.modificationTime);
  if (err == 0) err = ReadOnly_appendInt(row, (int64_t)size);
  // The packed column is 0 for every entry.
  if (err == 0) err = ReadOnly_appendInt(row, 0);
  if (err == 0) err = ReadOnly_appendString(row, folder);
  if (err == 0) err = ReadOnly_appendInt(row, info.modificationTime);
  Pal_Mem_free(utf8);
  // Returning 0 keeps the loop in Zip_initialLoad going. That loop still advances its number, so
  // if the second of three entries is dropped, the rows are numbered 1 and 3.
  if (err != 0) {
    Single_Row_destroy(row); // the entry is skipped
    return 0;
  }
  return ReadOnly_addRow(rows, row);
}

} // namespace

/* ---- connections ---------------------------------------------------------------------------- */

void Zip_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The generic table is filled in first and then overridden; run later, it could replace the
  // entries set below.
  DataProvider_Connection_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = Zip_Connection_Internal_destroy;
  t->base.init = Zip_Connection_Internal_init;
  t->prepareStatement = Zip_Connection_Internal_prepareStatement;
  t->getDatabaseMetadata = Zip_Connection_Internal_getDatabaseMetadata;
  t->begin = Zip_Connection_Internal_begin;
  t->commit = Zip_Connection_Internal_commit;
  t->rollback = Zip_Connection_Internal_rollback;
}

int Zip_Connection_Internal_init(DataProvider_Base *) { return 0; }
int Zip_Connection_Internal_begin(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }
int Zip_Connection_Internal_commit(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }
int Zip_Connection_Internal_rollback(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }

// Variadic because it is also handed to copyParams as a callback; the extra arguments are not
// read. The default for "flat" is supplied on each call.
int parseZipParams(DataProvider_Base *connection, const char *parameters, ...) {
  int err = DataProvider_Base_Internal_parseParams(connection, parameters, "flat", "true", (const char *)nullptr);
  // Nothing can be listed without a path, so this error takes precedence over whatever the parse
  // returned.
  if (DataProvider_Base_Internal_getValue(connection, "path") == nullptr) return Zip_Err_Archive;
  return err;
}

// Builds the connection in the caller's object. A failure in setVtable returns at once, as nothing
// has been allocated here yet; a later failure goes through Zip_Connection_Internal_destroy before
// it is returned.
int Zip_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                   DataProvider_Connection *connection) {
  if (connection == nullptr) return Error_BadArgument;
  DataProviderContext *context = connection->base.context;
  int err = DataProvider_Base_Class_setVtable(&connection->base, context,
                                              (int)DataProvider_Class_DriverConnection + DataProvider_Driver_Zip, 9,
                                              Zip_Connection_Class_initVtable);
  if (err != 0) return err;
  // The base is copied before the generic create runs, so that ReadOnly_keepCounts still has the
  // earlier state to work from.
  DataProvider_Base kept = connection->base;
  DataProvider_Connection_Internal_create(context, connection);
  ReadOnly_keepCounts(&connection->base, &kept);
  connection->dataSource = dataSource;
  connection->driver = Pal_Mem_calloc(1, sizeof(intptr_t));
  if (connection->driver == nullptr) err = Error_OutOfMemory;
  // The data source's parameters come first and the connection's own string after them. With no
  // data source, that string alone must supply the path.
  if (err == 0 && dataSource != nullptr)
    err = DataProvider_Base_Internal_copyParams(&connection->base, &dataSource->base, parseZipParams, "databasePath",
                                                "path", "windowsize", "query", (const char *)nullptr);
  if (err == 0) err = parseZipParams(&connection->base, parameters);
  if (err == 0) {
    // parseZipParams has succeeded by now, so the path is not null.
    Url *url = Url_createFromUtf8(DataProvider_Base_Internal_getValue(&connection->base, "path"));
    int exists = 0;
    if (url == nullptr) err = Error_OutOfMemory;
    else err = File_exists(context != nullptr ? context->engine : nullptr, url, &exists);
    Url_destroy(url);
    if (err == 0 && !exists) err = Zip_Err_Archive;
  }
  if (err != 0) Zip_Connection_Internal_destroy(&connection->base);
  return err;
}

void Zip_Connection_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Connection *c = (DataProvider_Connection *)object;
  Pal_Mem_free(c->driver);
  c->driver = nullptr;
  DataProvider_Connection_Internal_destroy(object);
}

int Zip_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                             DataProvider_Statement *statement) {
  return Zip_Statement_Internal_create(connection->base.context, connection, sql, statement);
}

int Zip_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection, DataProvider_MetaData *metadata) {
  return Zip_MetaData_Internal_create(connection->base.context, connection, metadata);
}

/* ---- result sets ---------------------------------------------------------------------------- */

void Zip_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_ResultSet_Class_initVtable(context, object);
  DataProvider_ResultSetVtable *t = DataProvider_vtable(DataProvider_ResultSetVtable, object);
  t->base.getType = resultSetType;
  t->base.destroy = Zip_ResultSet_Internal_destroy;
  t->base.init = Zip_ResultSet_Internal_init;
  t->getRow = Zip_ResultSet_Internal_getRow;
}

int Zip_ResultSet_Internal_init(DataProvider_Base *) { return 0; }
void Zip_ResultSet_Internal_destroy(DataProvider_Base *object) { ReadOnly_ResultSet_destroy((RSet *)object); }

// Ties the result set to its statement, through which Zip_initialLoad later finds the connection
// and its properties.
int Zip_ResultSet_Private_executeQuery(RSet *resultSet, DataProvider_Statement *statement) {
  return ReadOnly_ResultSet_setUp(resultSet, statement, (int)DataProvider_Class_DriverResultSet + DataProvider_Driver_Zip,
                                  Zip_ResultSet_Class_initVtable, 2, Zip_initialLoad, Zip_writeRow, nullptr);
}

// Takes the row and the column names from the window and wraps the pair in rowObject, which is
// left untouched when the window reports an error.
int Zip_ResultSet_Internal_getRow(RSet *resultSet, DataProvider_Row *rowObject) {
  Single_Row *row = nullptr, *names = nullptr;
  int err = ResultSetWindow_getRow(resultSet->window, &row, &names);
  if (err != 0) return err;
  return Zip_Row_Internal_create(resultSet->base.context, resultSet, row, names, rowObject);
}

int Zip_writeRow(void *, Single_Row *, Single_Row *, int32_t *, int) { return Zip_Err_Archive; }

// The result set must be linked to a statement with a connection, and its driver array must exist,
// before this runs; otherwise it fails with Zip_Err_Archive.
int Zip_initialLoad(void *owner, int32_t, ArrayListPtr *rows, Single_Row **namesRow, int32_t *, int32_t *columnCount,
                    int32_t *, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  DataProvider_Connection *c = r != nullptr && r->statement != nullptr ? r->statement->connection : nullptr;
  if (c == nullptr || r->driver == nullptr) return Zip_Err_Archive;
  const char *path = DataProvider_Base_Internal_getValue(&c->base, "path");
  const char *flat = DataProvider_Base_Internal_getValue(&c->base, "flat");
  if (path == nullptr || flat == nullptr) return Zip_Err_Archive;
  r->driver[1] = (void *)(intptr_t)(DataProvider_Base_Internal_convertToInt(flat) != 0);
  // The columns are made before the folder is read, so an empty folder still yields the eight
  // names and types.
  int err = ReadOnly_makeColumns(ColumnNames, ColumnTypes, 8, namesRow, columnTypes, columnCount);
  if (err != 0) return err;
  const char *dir = DataProvider_Base_Internal_getValue(&c->base, "dir");
  // The chosen text also fills the path column of each row, so rows show the archive URL when no
  // folder is set.
  const char *folder = dir != nullptr && dir[0] != 0 ? dir : path;
  Url *url = Url_createFromUtf8(folder);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  err = File_open(url, File_Mode_List, &file, nullptr, c->base.context->engine);
  // Destroyed before err is looked at, so that a failed open does not leak it.
  Url_destroy(url);
  if (err != 0) return err;
  // Numbers carry on after rows already present: with 3 rows in the list the next one is 4.
  int32_t number = ArrayListPtr_size(rows) + 1;
  for (;;) {
    const uint16_t *name = nullptr;
    if (File_enumerateDirectory(file, &name) != 0 || name == nullptr) break;
    if (dotName(name)) continue;
    File_Info info = {};
    err = File_getLastEnumInfo(file, 0x1F0000, &info);
    if (err != 0) break;
    // Skipped before a number is used, so hidden entries leave no gap.
    if (info.attributes & File_Attr_Hidden) continue;
    if ((err = entryRow(name, info, folder, number, rows)) != 0) break;
    number++;
  }
  // Each way out of the loop leads here, so the file is closed after an error too. An error from
  // the loop is returned ahead of one from closing.
  int closed = File_close(file);
  return err != 0 ? err : closed;
}

/* ---- metadata ------------------------------------------------------------------------------- */

int Zip_MetaData_Internal_getTables(DataProvider_MetaData *, const char *, const char *, const char *,
                                    DataProvider_Statement *, RSet *resultSet) {
  // One fixed row is returned, whatever filters are passed.
  static const char *const Names[5] = {"type", "name", "tbl_name", "rootpage", "sql"};
  int err = DataProvider_ResultSet_Call_insertRow(resultSet);
  // Negative columns set names and positive ones set values: -1 is "type" and -5 is "sql",
  // matching columns 1 to 5 below.
  for (int i = 0; i < 5 && err == 0; i++) err = DataProvider_ResultSet_Call_setString(resultSet, -(i + 1), Names[i]);
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 1, "root");
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 2, "file");
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 3, "");
  if (err == 0) err = DataProvider_ResultSet_Call_setInt(resultSet, 4, 0);
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 5, "");
  if (err == 0) err = DataProvider_ResultSet_Call_updateRow(resultSet);
  return err;
}
