/*
 * Runs SQL over an SQLite index of files and carries edits of the result rows through to the files
 * themselves. A statement prepares one main query and, for a rewritten knownFiles SELECT, can add
 * companion queries that page and count it. executeQuery first calls the directory loader, then
 * sets up a result set whose window calls back into the loaders and writers here. Those callbacks
 * reach the prepared queries through the statement, so it has to outlive the result set. Metadata
 * queries run with paging and write-back off and append host volumes as rows.
 */
#include <string.h>

#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/filesys_transform.h"
#include "libraries/dataproviders/drivers/resultset_loaders.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/dataproviders/drivers/sqlite_resultset.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/file_volumes.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

typedef DataProvider_ResultSet RSet;

namespace {

// Gives null both for a null statement and for one whose driver data is gone, because destroy
// clears s->driver. The methods below test this one result instead of the two cases.
FileSys_StatementData *stmtData(DataProvider_Statement *s) {
  return s != nullptr ? (FileSys_StatementData *)s->driver : nullptr;
}

const char *statementType(DataProvider_Base *) { return "FileSysStatement"; }
const char *resultSetType(DataProvider_Base *) { return "FileSysResultSet"; }
const char *rowType(DataProvider_Base *) { return "FileSysRow"; }
const char *metaDataType(DataProvider_Base *) { return "FileSysMetaData"; }

Kelda_Context *engineOf(DataProvider_Base *object) {
  return object->context != nullptr ? object->context->engine : nullptr;
}

// A null argument is refused without a log line and without touching *out. SQLite keeps its own
// copy of the text, so a caller may free sql as soon as this returns.
int prepare(sqlite3 *db, const char *sql, sqlite3_stmt **out) {
  if (sql == nullptr || db == nullptr || sqlite3_prepare_v2(db, sql, -1, out, nullptr) != SQLITE_OK) {
    if (db != nullptr && sql != nullptr) Debug_printf("prepare failed: %s\n", sqlite3_errmsg(db));
    return DataProvider_Err_Prepare;
  }
  return 0;
}

// The parameter of a paging statement that stands for the query's own
// parameter index: the index-th -1 of the map.
int pagingIndex(FileSys_StatementData *d, int index) {
  // A negative entry marks a placeholder of the query's own; the others belong to paging. With the
  // map {-1, 2, -1} and index 2, the second negative entry is at i = 2, so the value goes to
  // parameter 3. If the map has fewer negative entries than index, the index itself is returned.
  int seen = 0;
  for (int i = 0; i < d->mapCount; i++)
    if (d->map[i] < 0 && ++seen == index) return i + 1;
  return index;
}

// Puts one value into the main query and into whichever companions exist, so that the pages and
// the count see the same filter as the first load. The main query decides whether the index is
// valid: SQLite rejects 0 or a number past its last parameter, and the call ends there with
// DataProvider_Err_Bind.
template <typename Bind> int bindEverywhere(FileSys_StatementData *d, int index, Bind bind) {
  if (d == nullptr || d->main == nullptr || bind(d->main, index) != SQLITE_OK) return DataProvider_Err_Bind;
  sqlite3_stmt *others[3] = {d->count, d->forward, d->backward};
  for (int k = 0; k < 3; k++) {
    if (others[k] == nullptr) continue;
    // The count query numbers its parameters as the main one does (k == 0), while the two paging
    // queries can have extra placeholders and need the index translated through the map.
    int at = k == 0 ? index : pagingIndex(d, index);
    // A companion may have fewer parameters than the main query. A position past its last one is
    // skipped, since binding it would fail the whole call with a range error.
    if (at > sqlite3_bind_parameter_count(others[k])) continue;
    if (bind(others[k], at) != SQLITE_OK) return DataProvider_Err_Bind;
  }
  return 0;
}

} // namespace

/* ---- statements ---------------------------------------------------------------------------------- */

void FileSys_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The base class fills the table first and the assignments after it replace single entries. The
  // other way round, the base entries would overwrite the driver's.
  DataProvider_Statement_Class_initVtable(context, object);
  DataProvider_StatementVtable *t = DataProvider_vtable(DataProvider_StatementVtable, object);
  t->base.getType = statementType;
  t->base.destroy = FileSys_Statement_Internal_destroy;
  t->base.init = FileSys_Statement_Internal_init;
  t->execute = FileSys_Statement_Internal_execute;
  t->executeQuery = FileSys_Statement_Internal_executeQuery;
  t->setParameterString = FileSys_Statement_Internal_setParameterString;
  t->setParameterInteger = FileSys_Statement_Internal_setParameterInteger;
}

int FileSys_Statement_Internal_init(DataProvider_Base *) { return 0; }

// Also the cleanup path of a create that failed half way, so it copes with partly filled data: the
// block comes zeroed from calloc, and sqlite3_finalize accepts null. Clearing s->driver makes
// stmtData return null afterwards, which keeps a second call from freeing the same block again.
void FileSys_Statement_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  FileSys_StatementData *d = stmtData(s);
  if (d != nullptr) {
    sqlite3_finalize(d->main);
    sqlite3_finalize(d->backward);
    sqlite3_finalize(d->forward);
    sqlite3_finalize(d->count);
    for (sqlite3_stmt *st : d->sql) sqlite3_finalize(st);
    Pal_Mem_free(d->map);
    if (d->queue != nullptr) ArrayListPtr_destroy(&d->queue);
    if (d->known != nullptr) ArrayListPtr_destroy(&d->known);
    Pal_Mem_free(d->nameBuffer);
    Pal_Mem_free(d);
    s->driver = nullptr;
  }
  DataProvider_Statement_Internal_destroy(object);
}

// Builds a driver statement in the caller's object. internalUse asks for the main query alone,
// without the paging companions; rewrite allows a knownFiles query to be transformed. An error
// after the base has been set up tears the statement down here, so the caller gets it back without
// driver data.
int FileSys_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                      const char *sql, int internalUse, int rewrite,
                                      DataProvider_Statement *statement) {
  if (statement == nullptr || connection == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&statement->base, context,
                                              (int)DataProvider_Class_DriverStatement + DataProvider_Driver_FileSys,
                                              8, FileSys_Statement_Class_initVtable);
  if (err != 0) return err;
  // The reference counts and the parent as they stand after setVtable are saved and put back, so
  // that whatever the base create writes into those fields does not last. The result set and the
  // metadata object are created in the same way.
  DataProvider_Base kept = statement->base;
  DataProvider_Statement_Internal_create(context, statement);
  statement->base.strong = kept.strong;
  statement->base.weak = kept.weak;
  statement->base.parent = kept.parent;
  statement->connection = connection;
  const char *copied[] = {"path", "recursive", "extensions", "windowsize"};
  // Settings found on the connection are carried over to the statement, where later code reads
  // them: windowsize sets the window's capacity and the page limit, and path is the folder assumed
  // for rows that have no path text. A setting the connection lacks stays unset.
  for (const char *name : copied) {
    const char *value = DataProvider_Base_Internal_getValue(&connection->base, name);
    if (value != nullptr && err == 0) err = DataProvider_Base_Internal_setValue(&statement->base, name, value);
  }
  FileSys_StatementData *d = nullptr;
  if (err == 0) {
    d = (FileSys_StatementData *)Pal_Mem_calloc(1, sizeof *d);
    if (d == nullptr) err = Error_OutOfMemory;
    statement->driver = d;
  }
  if (err == 0) {
    d->db = FileSys_Connection_Internal_getHandle(connection);
    // Empty SQL falls back to the connection's "query" setting. Having neither that nor a database
    // handle ends in DataProvider_Err_Prepare.
    if (sql == nullptr || sql[0] == 0) sql = DataProvider_Base_Internal_getValue(&connection->base, "query");
    if (sql == nullptr || d->db == nullptr) err = DataProvider_Err_Prepare;
  }
  if (err == 0 && statement->buffer == nullptr && (statement->buffer = Ustring_strdup(sql)) == nullptr)
    err = Error_OutOfMemory;
  // The transformation applies only to text that starts with exactly "SELECT ", in capitals, and
  // contains knownFiles somewhere. Other SQL is prepared as written and gets no companions.
  if (err == 0 && rewrite && Pal_strncmp(sql, "SELECT ", 7) == 0 && Pal_strstr(sql, "knownFiles") != nullptr) {
    SqlTree *tree = nullptr;
    err = parseSQL(engineOf(&statement->base), sql, &tree);
    char *texts[4] = {};
    if (err == 0) {
      int limit = 0;
      if (!internalUse) {
        const char *window = DataProvider_Base_Internal_getValue(&statement->base, "windowsize");
        // The limit is half the window: a windowsize of 200 gives 100, and a missing setting gives
        // 100 too, which matches the default capacity of 200 used for the result set. The division
        // rounds down, so 25 gives 12.
        limit = window != nullptr ? Pal_atoi(window) / 2 : 100;
      }
      err = internalUse ? p_kelda_transformSQL(engineOf(&statement->base), tree, sql, 0, &texts[0], nullptr, nullptr,
                                               nullptr, &d->mapCount, &d->map)
                        : p_kelda_transformSQL(engineOf(&statement->base), tree, sql, limit, &texts[0], &texts[1],
                                               &texts[2], &texts[3], &d->mapCount, &d->map);
    }
    freeSqlTree(tree);
    if (err == 0) {
      Debug_printf("knownFiles main: %s\n", texts[0]);
      err = prepare(d->db, texts[0], &d->main);
      if (err == 0 && !internalUse) {
        Debug_printf("knownFiles backward: %s\nforward: %s\ncount: %s\n", texts[1], texts[2], texts[3]);
        err = prepare(d->db, texts[1], &d->backward);
        if (err == 0) err = prepare(d->db, texts[2], &d->forward);
        if (err == 0) err = prepare(d->db, texts[3], &d->count);
        // A placeholder the map does not know of ("=?" is one token) would
        // page with the wrong values: such a query is refused.
        if (err == 0 && (sqlite3_bind_parameter_count(d->forward) != d->mapCount ||
                         sqlite3_bind_parameter_count(d->backward) != d->mapCount))
          err = SqlParser_Err_Syntax;
      }
    }
    for (char *t : texts) Pal_Mem_free(t);
  } else if (err == 0) {
    err = prepare(d->db, sql, &d->main);
  }
  if (err != 0) FileSys_Statement_Internal_destroy(&statement->base);
  return err;
}

// The index selects the meaning of the call. Above 0 the value is bound as text, with null
// becoming SQL NULL; below 0 is refused; exactly 0 takes value as a string of named parameters for
// the statement itself.
int FileSys_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *value) {
  FileSys_StatementData *d = stmtData(statement);
  if (d == nullptr) return DataProvider_Err_Bind;
  if (index > 0)
    return bindEverywhere(d, index, [value](sqlite3_stmt *st, int at) {
      return value != nullptr ? sqlite3_bind_text(st, at, value, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(st, at);
    });
  if (index < 0) return DataProvider_Err_Bind;
  int err = DataProvider_Base_Internal_parseParams(&statement->base, value, (const char *)nullptr);
  if (err != 0) return err;
  // The write-back falls back on this setting when a row has no path text, so the local file root
  // is filled in if the parameters named no path.
  if (DataProvider_Base_Internal_getValue(&statement->base, "path") == nullptr)
    err = DataProvider_Base_Internal_setValue(&statement->base, "path", "file://localhost/");
  return err;
}

// Index 0 has no special meaning here, unlike in the string variant. It reaches SQLite as a
// parameter number, and as those start at 1 the call returns DataProvider_Err_Bind.
int FileSys_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value) {
  return bindEverywhere(stmtData(statement), index,
                        [value](sqlite3_stmt *st, int at) { return sqlite3_bind_int(st, at, value); });
}

int FileSys_Statement_Internal_execute(DataProvider_Statement *statement) {
  FileSys_StatementData *d = stmtData(statement);
  if (d == nullptr || d->main == nullptr) return DataProvider_Err_Execute;
  int busy = 0;
  for (;;) {
    int rc = sqlite3_step(d->main);
    if (rc == SQLITE_ERROR) rc = sqlite3_reset(d->main);
    if (rc == SQLITE_ROW) {
      busy = 0;
      continue;
    }
    // A busy database is waited for with growing pauses of 3, 6, 12 and 24 milliseconds (3 << 0 up
    // to 3 << 3), 45 in total. The fifth busy answer in a row gives up. A row in between sets the
    // count back to 0, so the limit holds for one wait and not for the whole run.
    if (rc == SQLITE_BUSY && busy < 4) {
      sqlite3_sleep(3 << busy);
      busy++;
      continue;
    }
    if (rc != SQLITE_DONE) p_kelda_sqlite3_readFailed(d->db, rc);
    break;
  }
  int reset = sqlite3_reset(d->main);
  if (reset != SQLITE_OK) p_kelda_sqlite3_readFailed(d->db, reset);
  return reset != SQLITE_OK ? DataProvider_Err_Execute : 0;
}

int FileSys_Statement_Internal_executeQuery(DataProvider_Statement *statement, RSet *resultSet) {
  // The directory load comes first so that the main query sees the tables as they stand after it.
  // If the load fails, the result set is not touched.
  int err = FileSys_DirEnum_loadFiles(statement);
  if (err != 0) return err;
  return FileSys_ResultSet_Private_executeQuery(resultSet, statement, 0, 0);
}

/* ---- result sets --------------------------------------------------------------------------------- */

namespace {

// The window callbacks receive the result set as an untyped owner. One without its driver slot
// counts as closed, so after destroy the callbacks answer FileSys_Err_NoStatement instead of
// reaching for the statement.
FileSys_StatementData *dataOf(void *owner) {
  RSet *r = (RSet *)owner;
  return r != nullptr && r->driver != nullptr ? stmtData(r->statement) : nullptr;
}

} // namespace

void FileSys_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_ResultSet_Class_initVtable(context, object);
  DataProvider_ResultSetVtable *t = DataProvider_vtable(DataProvider_ResultSetVtable, object);
  t->base.getType = resultSetType;
  t->base.destroy = FileSys_ResultSet_Internal_destroy;
  t->base.init = FileSys_ResultSet_Internal_init;
  t->getRow = FileSys_ResultSet_Internal_getRow;
}

int FileSys_ResultSet_Internal_init(DataProvider_Base *) { return 0; }

// Frees the slot but not the query it points to: that belongs to the statement, which finalizes it
// in its own destroy. This is also the cleanup when setting up a result set fails.
void FileSys_ResultSet_Internal_destroy(DataProvider_Base *object) {
  RSet *r = (RSet *)object;
  ResultSetWindow_destroy(&r->window);
  Pal_Mem_free(r->driver);
  r->driver = nullptr;
}

// Attaches the result set to the statement and hands its window the callbacks it may use.
// noWriteBack and noPaging withhold the matching ones, so a window set up with both can neither
// change files nor run the companion queries.
int FileSys_ResultSet_Private_executeQuery(RSet *resultSet, DataProvider_Statement *statement, int noWriteBack,
                                           int noPaging) {
  if (resultSet == nullptr) return Error_BadArgument;
  FileSys_StatementData *d = stmtData(statement);
  const char *window = statement != nullptr ? DataProvider_Base_Internal_getValue(&statement->base, "windowsize")
                                            : nullptr;
  int capacity = window != nullptr ? Pal_atoi(window) : 200;
  DataProviderContext *context = resultSet->base.context;
  int err = DataProvider_Base_Class_setVtable(&resultSet->base, context,
                                              (int)DataProvider_Class_DriverResultSet + DataProvider_Driver_FileSys,
                                              44, FileSys_ResultSet_Class_initVtable);
  if (err != 0) return err;
  // The object may be used again, so the slot of an earlier run is released here. On entry
  // resultSet->driver therefore has to be null or a live allocation, not an uninitialised value.
  Pal_Mem_free(resultSet->driver);
  resultSet->driver = nullptr;
  DataProvider_Base kept = resultSet->base;
  err = DataProvider_ResultSet_Internal_create(context, resultSet);
  resultSet->base.strong = kept.strong;
  resultSet->base.weak = kept.weak;
  resultSet->base.parent = kept.parent;
  if (err != 0) return err;
  resultSet->statement = statement;
  resultSet->driver = (void **)Pal_Mem_calloc(1, sizeof(void *));
  if (resultSet->driver == nullptr) {
    FileSys_ResultSet_Internal_destroy(&resultSet->base);
    return Error_OutOfMemory;
  }
  // The slot borrows the main query for FileSys_initialLoad. The paging and count callbacks do not
  // use it and take their queries from the statement's data.
  resultSet->driver[0] = d != nullptr ? d->main : nullptr;
  bool paging = !noPaging, writing = !noWriteBack;
  err = ResultSetWindow_initialise(resultSet, &resultSet->window, capacity, 1, -1,
                                   paging ? FileSys_countResults : nullptr, FileSys_initialLoad,
                                   paging ? FileSys_loadForward : nullptr, paging ? FileSys_loadBackward : nullptr,
                                   d != nullptr ? d->mapCount : 0, d != nullptr ? d->map : nullptr,
                                   writing ? FileSys_writeRow : nullptr, writing ? FileSys_deleteRow : nullptr,
                                   writing ? 1 : 0);
  if (err != 0) FileSys_ResultSet_Internal_destroy(&resultSet->base);
  return err;
}

// Loads the first rows from the main query. A null query is no error: the state is set to loaded,
// no rows are added and the call succeeds.
int FileSys_initialLoad(void *owner, int32_t capacity, ArrayListPtr *loadedRows, Single_Row **namesRow,
                        int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  if (r == nullptr || r->statement == nullptr || r->driver == nullptr) return FileSys_Err_NoStatement;
  sqlite3_stmt *st = (sqlite3_stmt *)r->driver[0];
  if (st == nullptr) {
    *state = ResultSetWindow_State_Loaded;
    return 0;
  }
  int err = ResultSet_initialLoad(st, capacity, loadedRows, namesRow, loadCounter, columnCount, columnTypes);
  // The window needs to know where a new file's id belongs. If no column is set yet, the first one
  // is chosen, provided it came back as an integer. A query that starts with a text column leaves
  // it unset, and FileSys_writeTable then does not store the new id.
  if (ResultSetWindow_getIdColumn(r->window) < 1 && *columnTypes != nullptr && *columnCount > 0 &&
      (*columnTypes)[0] == SQLITE_INTEGER)
    ResultSetWindow_setIdColumn(r->window, 1);
  return err;
}

// Statements whose SQL was not rewritten have no forward query. That is a success with newRows
// left as it was, not an error. FileSys_loadBackward is the counterpart for the other direction
// and keeps the same rule.
int FileSys_loadForward(void *owner, ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                        int32_t parameterCount, int32_t *parameterColumns, ArrayListPtr *newRows) {
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr) return FileSys_Err_NoStatement;
  if (d->forward == nullptr) return 0;
  return ResultSet_loadDown(d->forward, loadedRows, columnCount, columnTypes, parameterCount, parameterColumns,
                            newRows);
}

int FileSys_loadBackward(void *owner, ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                         int32_t parameterCount, int32_t *parameterColumns, ArrayListPtr *newRows) {
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr) return FileSys_Err_NoStatement;
  if (d->backward == nullptr) return 0;
  return ResultSet_loadUp(d->backward, loadedRows, columnCount, columnTypes, parameterCount, parameterColumns,
                          newRows);
}

int FileSys_countResults(void *owner, int32_t *count) {
  *count = -1;
  // The count is already -1 at this point, so both early returns leave that instead of a stale
  // number. A statement without a count query returns 0 together with -1, so the caller has to
  // look at the value as well as the result.
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr) return FileSys_Err_NoStatement;
  if (d->count == nullptr) return 0;
  return ResultSet_countResults(d->count, count);
}

int FileSys_ResultSet_Internal_getRow(RSet *resultSet, DataProvider_Row *row) {
  Single_Row *data = nullptr, *header = nullptr;
  int err = ResultSetWindow_getRow(resultSet->window, &data, &header);
  if (err != 0) return err;
  return FileSys_Row_Internal_create(resultSet->base.context, resultSet, data, header, row);
}

/* ---- write-back ------------------------------------------------------------------------------------ */

namespace {

// These lists decide which changed columns go to which table, and a header name is put into SQL
// text only if it equals one of the entries. A result column in none of them, such as path, is
// passed over there. Each list ends with a null pointer, at which listed() stops.
const char *const FileColumns[] = {"type", "fileSize", "attrib", "name", "createTime", "modifiedTime", nullptr};
const char *const ThumbnailColumns[] = {"thumbWidth", "thumbHeight", "thumb", nullptr};
const char *const DocumentColumns[] = {"pageCount", "wordCount", "pictureCount", "viewingTime", "editCount",
                                       "acquisitionMethod", nullptr};
const char *const ImageColumns[] = {"captureTime", "width", "height", nullptr};

// Column indexes in the changed list count from 0 while row elements count from 1, hence the + 1:
// index 3 reads header element 4.
const char *headerName(Single_Row *header, int index) {
  Single_Row_Element *e = Single_Row_element(header, index + 1);
  return e != nullptr && e->type == SingleRow_Type_String ? (const char *)e->data : nullptr;
}

bool listed(const char *const *columns, const char *name) {
  if (name == nullptr) return false;
  for (int i = 0; columns[i] != nullptr; i++)
    if (Pal_strcmp(columns[i], name) == 0) return true;
  return false;
}

// The list of changed columns ends with a negative entry, and a null list means that nothing
// changed. {2, 5, -1} marks the third and the sixth column.
bool isChanged(const int32_t *changed, int index) {
  for (int k = 0; changed != nullptr && changed[k] >= 0; k++)
    if (changed[k] == index) return true;
  return false;
}

// Binds by the type stored in the element. An integer is kept as two 32-bit halves with word1 on
// top: word1 = 1 and word0 = 5 give 4294967301. SQLITE_TRANSIENT makes SQLite copy texts and
// blobs, so the row's memory need not outlast the call.
int bindElement(sqlite3_stmt *st, int at, const Single_Row_Element *e) {
  switch (e->type) {
  case SingleRow_Type_Integer:
    return sqlite3_bind_int64(st, at, (int64_t)(((uint64_t)e->word1 << 32) | e->word0));
  case SingleRow_Type_Float: {
    // A double is kept as its raw bits in the same two words. memcpy moves the bits unchanged,
    // whereas assigning the integer would convert its numeric value.
    double v = 0;
    uint64_t bits = ((uint64_t)e->word1 << 32) | e->word0;
    memcpy(&v, &bits, sizeof v);
    return sqlite3_bind_double(st, at, v);
  }
  case SingleRow_Type_String:
    return sqlite3_bind_text(st, at, e->data != nullptr ? (const char *)e->data : "", -1, SQLITE_TRANSIENT);
  case SingleRow_Type_Blob:
    return sqlite3_bind_blob(st, at, e->data, (int)e->word0, SQLITE_TRANSIENT);
  default:
    return sqlite3_bind_null(st, at);
  }
}

// An element that is missing or not an integer reads as 0, and FileSys_writeTable takes a key of 0
// to mean that the row has no id yet.
int64_t elementInt(const Single_Row_Element *e) {
  return e != nullptr && e->type == SingleRow_Type_Integer ? (int64_t)(((uint64_t)e->word1 << 32) | e->word0) : 0;
}

// The text of a named column of the row, or null.
const char *textByName(Single_Row *row, Single_Row *header, const char *name, int *index) {
  // The index handed back counts from 0, ready to be compared with the changed list, and is set
  // even if the value is not text; -1 means that the header has no such column. The returned text
  // still belongs to the row.
  int c = Single_Row_getColumnFromColumnName(header, name);
  *index = c >= 1 ? c - 1 : -1;
  Single_Row_Element *e = c >= 1 ? Single_Row_element(row, c) : nullptr;
  return e != nullptr && e->type == SingleRow_Type_String ? (const char *)e->data : nullptr;
}

// A name that stays inside its folder: not empty, ".", ".." and without
// a separator.
bool nameAllowed(const char *name) {
  if (name == nullptr || name[0] == 0) return false;
  // Only the complete names "." and ".." are refused here, so "a..b" and ".hidden" pass. Both
  // kinds of slash count as separators, whatever the platform.
  if (Pal_strcmp(name, ".") == 0 || Pal_strcmp(name, "..") == 0) return false;
  return Pal_strchr(name, '/') == nullptr && Pal_strchr(name, '\\') == nullptr;
}

// A blob name value with a NUL inside is refused with the others.
bool nameElementAllowed(Single_Row *row, Single_Row *header) {
  int c = Single_Row_getColumnFromColumnName(header, "name");
  Single_Row_Element *e = c >= 1 ? Single_Row_element(row, c) : nullptr;
  // A result without a name column passes. So does a name that is neither text nor blob; for
  // inserts and renames the caller also runs nameAllowed, which refuses the null text that such a
  // value gives.
  if (e == nullptr) return true;
  if (e->type == SingleRow_Type_Blob) return false;
  return e->type != SingleRow_Type_String || nameAllowed((const char *)e->data);
}

// The URL of "%s/%s" of a folder and a name, or null.
Url *fileUrl(const char *folder, const char *name) {
  size_t a = Pal_strlen(folder), b = Pal_strlen(name);
  // Two bytes more than both lengths: one for a slash that may be added and one for the closing
  // zero. No slash is added if the folder already ends in one, so "/docs/" and "a.txt" give
  // "/docs/a.txt".
  char *text = (char *)Pal_Mem_malloc(a + b + 2);
  if (text == nullptr) return nullptr;
  memcpy(text, folder, a);
  size_t n = a;
  if (a == 0 || folder[a - 1] != '/') text[n++] = '/';
  memcpy(text + n, name, b + 1);
  // The caller owns the URL and destroys it. Null stands for a failed allocation as well as for a
  // path that makes no URL, and the callers report both as out of memory.
  Url *url = nullptr;
  if (FileSys_pathUrl(text, &url) != 0) url = nullptr;
  Pal_Mem_free(text);
  return url;
}

// Looks for ".." as a complete path segment: "a/../b" matches, "a..b" and "a/..." do not. Stepping
// on by two characters misses nothing, because a segment has to begin the path or follow a slash,
// and the second dot does neither.
bool hasParentSegment(const char *path) {
  for (const char *p = path; (p = Pal_strstr(p, "..")) != nullptr; p += 2) {
    bool before = p == path || p[-1] == '/' || p[-1] == '\\';
    bool after = p[2] == 0 || p[2] == '/' || p[2] == '\\';
    if (before && after) return true;
  }
  return false;
}

// 1 when the folder lies on a host volume (at or below its root).
bool belowVolumeRoot(Kelda_Context *engine, const char *folder) {
  // Parent segments are refused first because the comparison below works on plain text: a folder
  // that begins with a volume's root and then climbs out of it would otherwise pass. Failures on
  // the way, such as a path that makes no URL or an unavailable volume list, answer false.
  if (folder == nullptr || folder[0] == 0 || hasParentSegment(folder)) return false;
  Url *url = nullptr;
  if (Url_fromFilename(folder, &url, 1) != 0) return false;
  char *text = Url_toUtf8String(url, Url_All);
  Url_destroy(url);
  if (text == nullptr) return false;
  Url **list = nullptr;
  bool inside = false;
  if (File_getVolumesList(engine, &list) == 0 && list != nullptr) {
    // Slot 0 holds the number of roots, stored as a pointer value, and the roots themselves are in
    // slots 1 to count. The metadata code reads the list in the same way.
    size_t count = (size_t)(uintptr_t)list[0];
    for (size_t i = 1; i <= count && !inside; i++) {
      char *root = Url_toUtf8String(list[i], Url_All);
      if (root == nullptr) continue;
      size_t n = Pal_strlen(root);
      while (n > 0 && root[n - 1] == '/') n--;
      // Trailing slashes of the root are already cut off, and the character after the match has to
      // be a slash or the end. A root /vol/a/ is compared as /vol/a, so /vol/a and /vol/a/x are
      // inside while /vol/ab is not.
      inside = Pal_strncmp(text, root, n) == 0 && (text[n] == 0 || text[n] == '/');
      Pal_Mem_free(root);
    }
    File_freeVolumesList(engine, list);
  }
  Pal_Mem_free(text);
  return inside;
}

// Runs a one-row query with the id bound; column 0 as new text.
int readText(sqlite3 *db, const char *sql, int32_t id, char **out) {
  *out = nullptr;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return DataProvider_Err_Prepare;
  int err = sqlite3_bind_int(st, 1, id) == SQLITE_OK ? 0 : DataProvider_Err_Bind;
  if (err == 0) {
    int rc = sqlite3_step(st);
    // SQLite owns this text and drops it when the statement is finalized, so a copy goes out,
    // which the caller frees. A missing row and a NULL column both end in FileSys_Err_Folder.
    const char *text = rc == SQLITE_ROW ? (const char *)sqlite3_column_text(st, 0) : nullptr;
    if (text == nullptr) err = FileSys_Err_Folder;
    else if ((*out = Ustring_strdup(text)) == nullptr) err = Error_OutOfMemory;
  }
  sqlite3_finalize(st);
  return err;
}

// Reads where the file is according to the database, since an edited row may no longer show it. No
// such file, or a NULL name, returns 1. A file without a Directory row still gives its name
// through the outer join, but its path is NULL and the result is FileSys_Err_Folder. On success
// the caller frees both texts; on failure both are null.
int getOldNameAndPath(sqlite3 *db, int32_t id, char **name, char **path) {
  *name = *path = nullptr;
  int err = readText(db, "SELECT DISTINCT name FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id "
                         "WHERE id=?;",
                     id, name);
  if (err != 0) {
    Debug_printf("GET NAME FAILED %s\n", sqlite3_errmsg(db));
    return err == FileSys_Err_Folder ? 1 : err;
  }
  err = readText(db, "SELECT DISTINCT path FROM File LEFT JOIN Directory ON File.dir_id=Directory.dir_id WHERE id=?;",
                 id, path);
  if (err != 0) {
    Debug_printf("GET PATH FAILED %s\n", sqlite3_errmsg(db));
    Pal_Mem_free(*name);
    *name = nullptr;
    return FileSys_Err_Folder;
  }
  return 0;
}

// Moves (or renames, when folder is the old one) the file with the id.
int renameFile(Kelda_Context *engine, sqlite3 *db, int32_t id, const char *folder, const char *name) {
  char *oldName = nullptr, *oldPath = nullptr;
  int err = getOldNameAndPath(db, id, &oldName, &oldPath);
  if (err != 0) return err;
  const char *target = folder != nullptr ? folder : oldPath;
  // The old location is tested as well as the target, so a stored entry that lies outside the
  // volumes is not moved either.
  if (!nameAllowed(oldName) || !belowVolumeRoot(engine, oldPath) || !belowVolumeRoot(engine, target)) {
    err = FileSys_Err_BadName;
  } else {
    if (folder != nullptr) Debug_printf("move file from %s/%s to %s/%s\n", oldPath, oldName, folder, name);
    else Debug_printf("rename file from %s to %s\n", oldName, name);
    Url *from = fileUrl(oldPath, oldName), *to = fileUrl(target, name);
    err = from != nullptr && to != nullptr ? File_rename(engine, from, to) : Error_OutOfMemory;
    Url_destroy(from);
    Url_destroy(to);
  }
  Pal_Mem_free(oldName);
  Pal_Mem_free(oldPath);
  return err;
}

// Stores the integer in a named column of the row (made for a new row).
int storeId(Single_Row *row, int column, int64_t value) {
  // A column below 1 means that the result has no id column. Having nowhere to store the id is not
  // an error.
  if (column < 1) return 0;
  if (row->marker == nullptr) {
    int err = Single_Row_ensureColumn(row, column, SingleRow_Type_Integer);
    if (err != 0) return err;
  }
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  Single_Row_clearRowValue(e);
  e->type = SingleRow_Type_Integer;
  // Splits the value into the halves that elementInt and bindElement join again: 4294967301
  // becomes word0 = 5 and word1 = 1.
  e->word0 = (uint32_t)(uint64_t)value;
  e->word1 = (uint32_t)((uint64_t)value >> 32);
  return 0;
}

// A returned row counts as success too, as only the effect of the statement matters here. The
// statement stays open, and the caller finalizes it.
int stepOnce(sqlite3_stmt *st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Debug_printf("write-back step failed: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
    return DataProvider_Err_Prepare;
  }
  return 0;
}

} // namespace

// Writes those changed columns that belong to one table. The SQL is assembled first and the values
// are bound afterwards in the same order with one running position, so a placeholder added or
// moved in the text needs the same change in the binds.
int FileSys_writeTable(void *owner, Single_Row *row, Single_Row *header, int32_t *changed, int insert,
                       const char *table, const char *const *columns) {
  RSet *r = (RSet *)owner;
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr || row == nullptr) return FileSys_Err_NoStatement;
  bool file = Pal_strcmp(table, "File") == 0;
  // The listed columns among the changed ones.
  int picked[16];
  int n = 0;
  for (int k = 0; changed != nullptr && changed[k] >= 0 && n < 16; k++)
    if (listed(columns, headerName(header, changed[k]))) picked[n++] = changed[k];
  // With nothing picked no SQL runs: a change to thumbWidth alone leaves File untouched.
  if (n == 0) return 0;
  Single_Row_Element *keyElement = Single_Row_element(row, 1);
  // The key is read from the first column, whatever the window's id column is, so a query whose
  // rows are to be written has to select the file's id first.
  int64_t key = elementInt(keyElement);
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = 0;
  // After the first failed append the following ones do nothing, so err needs to be looked at just
  // once, when the text is complete.
  auto add = [&](const char *text) {
    if (err == 0 && String_Buffer_append(text, -1, &b) != 0) err = Error_OutOfMemory;
  };
  bool hasType = false, hasSize = false, hasAttrib = false;
  if (!insert) {
    // Changes to name and attrib, in that order, give UPDATE File SET name=?,attrib=? WHERE id=?
    // with the key as the last parameter.
    add("UPDATE ");
    add(table);
    add(" SET ");
    for (int k = 0; k < n; k++) {
      add(k > 0 ? "," : "");
      add(headerName(header, picked[k]));
      add("=?");
    }
    // The key is the file's id: a thumbnail belongs to its file by file_id,
    // its own thumb_id numbers it among the thumbnails.
    add(file ? " WHERE id=?" : Pal_strcmp(table, "Document") == 0 ? " WHERE doc_id=?" : " WHERE file_id=?");
  } else {
    // A new file with just its name in the changed list gives INSERT INTO File ( name, type,
    // fileSize, attrib, ranking, dir_id ) VALUES ( ?, ?, 0, 0, ?, (SELECT dir_id FROM Directory
    // WHERE path=?) ); and binds name, type, rank and path. The three flags add the columns the
    // row did not supply, once among the names and once among the values, and both places must
    // keep the same order.
    add(file ? "INSERT INTO File ( " : "INSERT OR REPLACE INTO ");
    if (!file) {
      add(table);
      add(" ( ");
    }
    for (int k = 0; k < n; k++) {
      const char *name = headerName(header, picked[k]);
      hasType |= Pal_strcmp(name, "type") == 0;
      hasSize |= Pal_strcmp(name, "fileSize") == 0;
      hasAttrib |= Pal_strcmp(name, "attrib") == 0;
      add(k > 0 ? ", " : "");
      add(name);
    }
    if (file) {
      if (!hasType) add(", type");
      if (!hasSize) add(", fileSize");
      if (!hasAttrib) add(", attrib");
      add(", ranking, dir_id ) VALUES ( ");
    } else {
      add(", file_id ) VALUES ( ");
    }
    for (int k = 0; k < n; k++) add(k > 0 ? ", ?" : "?");
    if (file) {
      if (!hasType) add(", ?");
      if (!hasSize) add(", 0");
      if (!hasAttrib) add(", 0");
      add(", ?, (SELECT dir_id FROM Directory WHERE path=?) );");
    } else {
      add(", ? );");
    }
  }
  sqlite3_stmt *st = nullptr;
  if (err == 0) {
    Debug_printf(insert ? "insert sql = %s\n" : "update sql = %s\n", b.string);
    if (sqlite3_prepare_v2(d->db, b.string, -1, &st, nullptr) != SQLITE_OK) err = DataProvider_Err_Prepare;
  }
  String_Buffer_free(&b);
  int at = 1;
  for (int k = 0; err == 0 && k < n; k++) {
    Single_Row_Element *e = Single_Row_element(row, picked[k] + 1);
    if (e == nullptr || bindElement(st, at++, e) != SQLITE_OK) err = DataProvider_Err_Bind;
  }
  if (err == 0 && insert && file) {
    // The type and its sort rank from the name, as a scan records them.
    int nameIndex = -1;
    const char *name = textByName(row, header, "name", &nameIndex);
    uint32_t category = 0, rank = 0;
    // File type and category are combined into one stored value. It is bound only if the row
    // brought no type of its own, while the rank has a placeholder in each File insert.
    uint32_t type = FilePath_fileType(name, &category, &rank) | category;
    if (!hasType && sqlite3_bind_int64(st, at++, type) != SQLITE_OK) err = DataProvider_Err_Bind;
    int pathIndex = -1;
    const char *path = textByName(row, header, "path", &pathIndex);
    // A row without path text uses the statement's path. The subselect turns the path into a
    // dir_id; a folder that Directory does not hold gives NULL.
    if (path == nullptr && r->statement != nullptr) path = DataProvider_Base_Internal_getValue(&r->statement->base, "path");
    if (err == 0 && (sqlite3_bind_int64(st, at++, rank) != SQLITE_OK ||
                     (path != nullptr ? sqlite3_bind_text(st, at++, path, -1, SQLITE_TRANSIENT)
                                      : sqlite3_bind_null(st, at++)) != SQLITE_OK))
      err = DataProvider_Err_Bind;
  } else if (err == 0 && insert) {
    if (sqlite3_bind_int64(st, at++, key) != SQLITE_OK) err = DataProvider_Err_Bind;
  } else if (err == 0) {
    if (sqlite3_bind_int64(st, at++, key) != SQLITE_OK) err = DataProvider_Err_Bind;
  }
  if (err == 0) err = stepOnce(st);
  // A row that had no id gets the one SQLite just assigned. It has to be read before another
  // insert on this connection replaces it.
  if (err == 0 && insert && file && key == 0) {
    int id = ResultSetWindow_getIdColumn(r->window);
    if (id >= 1) err = storeId(row, id, sqlite3_last_insert_rowid(d->db));
  }
  // A file without a thumbnail yet gets one made from the changed values.
  bool none = err == 0 && !insert && !file && sqlite3_changes(d->db) == 0;
  sqlite3_finalize(st);
  // The second attempt runs with insert set, and none can be true only for an update, so this
  // happens at most once.
  if (none && Pal_strcmp(table, "Thumbnail") == 0) return FileSys_writeTable(owner, row, header, changed, 1, table, columns);
  return err;
}

// Window callback for a changed or a new row. It checks names and folders, then changes the disk,
// then the database, so a refusal or a failure on disk returns before the tables are written.
int FileSys_writeRow(void *owner, Single_Row *row, Single_Row *header, int32_t *changed, int insert) {
  RSet *r = (RSet *)owner;
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr || row == nullptr || header == nullptr) return FileSys_Err_NoStatement;
  Kelda_Context *engine = engineOf(&r->base);
  int idColumn = Single_Row_getColumnFromColumnName(header, "id");
  int32_t id = (int32_t)elementInt(idColumn >= 1 ? Single_Row_element(row, idColumn) : nullptr);
  int pathIndex = -1, nameIndex = -1;
  const char *path = textByName(row, header, "path", &pathIndex);
  if (path == nullptr && r->statement != nullptr) path = DataProvider_Base_Internal_getValue(&r->statement->base, "path");
  const char *name = textByName(row, header, "name", &nameIndex);
  // Having a path and having changed it are kept apart: a result without a path column has
  // pathIndex -1 and is not treated as moved, although path may have been filled from the
  // statement's setting.
  bool pathChanged = pathIndex >= 0 && isChanged(changed, pathIndex);
  bool nameChanged = nameIndex >= 0 && isChanged(changed, nameIndex);

  // A name or path that would leave its folder or the volumes is refused.
  if (insert || pathChanged || nameChanged) {
    if (!nameElementAllowed(row, header) || ((insert || nameChanged) && !nameAllowed(name)) ||
        !belowVolumeRoot(engine, path))
      return FileSys_Err_BadName;
  }
  int err = 0;
  if (insert && path != nullptr && name != nullptr) {
    Debug_printf("create new file %s/%s\n", path, name);
    Url *url = fileUrl(path, name);
    int exists = 0;
    if (url == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = File_exists(engine, url, &exists);
    // A file that is already there is kept as it is and just recorded. Otherwise it is opened for
    // append and closed at once, with nothing written to it.
    if (err == 0 && !exists) {
      File *f = nullptr;
      err = File_open(url, File_Mode_Append, &f, nullptr, engine);
      if (err == 0) err = File_close(f);
    }
    Url_destroy(url);
    if (err != 0) return err;
  } else if (!insert && pathChanged) {
    // The row's name goes along with the new folder, so changing both together is one rename on
    // disk. For a change of name alone the folder is null and renameFile stays in the old one.
    err = renameFile(engine, d->db, id, path, name);
  } else if (!insert && nameChanged) {
    err = renameFile(engine, d->db, id, nullptr, name);
  }
  if (err == 0 && !insert && pathChanged) {
    // The moved file's row follows it when its new folder is indexed.
    sqlite3_stmt *st = nullptr;
    // The subselect gives NULL when the new folder has no Directory row, and COALESCE then keeps
    // the old dir_id.
    if (sqlite3_prepare_v2(d->db,
                           "UPDATE File SET dir_id=COALESCE((SELECT dir_id FROM Directory WHERE path=?), dir_id) "
                           "WHERE id=?;",
                           -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(st, 1, path, -1, SQLITE_TRANSIENT) != SQLITE_OK || sqlite3_bind_int(st, 2, id) != SQLITE_OK)
      err = DataProvider_Err_Prepare;
    if (err == 0) err = stepOnce(st);
    sqlite3_finalize(st);
  }
  if (err != 0) return err;
  err = FileSys_writeTable(owner, row, header, changed, insert, "File", FileColumns);
  // The id is looked up by path and name and stored in the row, because the table writes that
  // follow use it as file_id. If no row is found the write ends here with 1.
  if (err == 0 && insert && name != nullptr && path != nullptr) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(d->db,
                           "SELECT DISTINCT id FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id "
                           "WHERE path=? AND name=?;",
                           -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(st, 1, path, -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(st, 2, name, -1, SQLITE_TRANSIENT) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) {
      Debug_printf("GET ID FAILED %s\n", sqlite3_errmsg(d->db));
      err = 1;
    } else {
      err = storeId(row, idColumn, sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
  }
  // Thumbnail follows the mode of the call, while Document and Image are passed insert = 1 even
  // for an update, as INSERT OR REPLACE needs no existing row. Each call returns at once if none
  // of its columns changed.
  if (err == 0) err = FileSys_writeTable(owner, row, header, changed, insert, "Thumbnail", ThumbnailColumns);
  if (err == 0) err = FileSys_writeTable(owner, row, header, changed, 1, "Document", DocumentColumns);
  if (err == 0) err = FileSys_writeTable(owner, row, header, changed, 1, "Image", ImageColumns);
  return err;
}

// Window callback for a removed row. Name and path come from the database by id, not from the row,
// whose values may have been edited. The file goes first, so a refused or failed deletion leaves
// its index entry in place.
int FileSys_deleteRow(void *owner, Single_Row *row, Single_Row *header) {
  RSet *r = (RSet *)owner;
  FileSys_StatementData *d = dataOf(owner);
  if (d == nullptr || row == nullptr) return FileSys_Err_NoStatement;
  Kelda_Context *engine = engineOf(&r->base);
  int idColumn = Single_Row_getColumnFromColumnName(header, "id");
  int32_t id = (int32_t)elementInt(idColumn >= 1 ? Single_Row_element(row, idColumn) : nullptr);
  char *name = nullptr, *path = nullptr;
  int err = getOldNameAndPath(d->db, id, &name, &path);
  if (err != 0) return err;
  if (!nameAllowed(name) || !belowVolumeRoot(engine, path)) {
    err = FileSys_Err_BadName;
  } else {
    Debug_printf("delete file %s/%s\n", path, name);
    Url *url = fileUrl(path, name);
    err = url != nullptr ? File_delete(engine, url) : Error_OutOfMemory;
    Url_destroy(url);
  }
  Pal_Mem_free(name);
  Pal_Mem_free(path);
  if (err != 0) return err;
  // The file's own rows go with its row.
  static const char *const Deletes[] = {"DELETE FROM Thumbnail WHERE file_id=?", "DELETE FROM Image WHERE file_id=?",
                                        "DELETE FROM Document WHERE file_id=?", "DELETE FROM File WHERE id=?"};
  // The loop stops at the first failure. File comes last, so its row is still there if one of the
  // dependent deletes fails.
  for (const char *sql : Deletes) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(d->db, sql, -1, &st, nullptr) != SQLITE_OK || sqlite3_bind_int(st, 1, id) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_DONE) {
      Debug_printf("DELETE FILE FAILED %s\n", sqlite3_errmsg(d->db));
      err = DataProvider_Err_Prepare;
    }
    sqlite3_finalize(st);
    if (err != 0) break;
  }
  return err;
}

/* ---- rows ------------------------------------------------------------------------------------------- */

void FileSys_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The rows of this driver behave as the SQLite driver's: every operation
  // on the row's values and header.
  Sqlite_Row_Class_initVtable(context, object);
  // Set last, so that it stands over whatever the SQLite initialiser put there.
  DataProvider_vtable(DataProvider_BaseVtable, object)->getType = rowType;
}

int FileSys_Row_Internal_create(DataProviderContext *context, RSet *resultSet, Single_Row *rowValues,
                                Single_Row *header, DataProvider_Row *row) {
  if (row == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&row->base, context,
                                              (int)DataProvider_Class_DriverRow + DataProvider_Driver_FileSys, 32,
                                              FileSys_Row_Class_initVtable);
  if (err != 0) return err;
  return DataProvider_Row_Internal_createFromResultSet(context, resultSet, rowValues, header, row);
}

/* ---- metadata ------------------------------------------------------------------------------------------ */

void FileSys_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_MetaData_Class_initVtable(context, object);
  DataProvider_MetaDataVtable *t = DataProvider_vtable(DataProvider_MetaDataVtable, object);
  t->base.getType = metaDataType;
  t->base.destroy = FileSys_MetaData_Internal_destroy;
  t->base.init = FileSys_MetaData_Internal_init;
  t->getCatalogues = FileSys_MetaData_Internal_getCatalogues;
  t->getSchemas = FileSys_MetaData_Internal_getSchemas;
  t->getTables = FileSys_MetaData_Internal_getTables;
}

int FileSys_MetaData_Internal_init(DataProvider_Base *) { return 0; }
void FileSys_MetaData_Internal_destroy(DataProvider_Base *object) { DataProvider_MetaData_Internal_destroy(object); }

int FileSys_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                     DataProvider_MetaData *metadata) {
  if (metadata == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&metadata->base, context,
                                              (int)DataProvider_Class_DriverMetaData + DataProvider_Driver_FileSys, 7,
                                              FileSys_MetaData_Class_initVtable);
  if (err != 0) return err;
  DataProvider_Base kept = metadata->base;
  DataProvider_MetaData_Internal_create(context, metadata);
  metadata->base.strong = kept.strong;
  metadata->base.weak = kept.weak;
  metadata->base.parent = kept.parent;
  // The catalogue and table calls create their statements on this connection. No reference to it
  // is taken here.
  metadata->connection = connection;
  return 0;
}

namespace {

// Returns a new UTF-8 text for the caller to free, or null for null input or a failed allocation.
// setText turns that null into an empty string.
char *utf8Of(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t bytes = 0, units = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &bytes, &units);
  char *out = (char *)Pal_Mem_malloc(bytes + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

int setText(RSet *r, int column, const char *text) {
  return DataProvider_ResultSet_Call_setString(r, column, text != nullptr ? text : "");
}

// Numbers go into the result set as decimal text. A 64-bit value takes at most 20 characters with
// its sign, so 32 bytes are enough.
int setNumber(RSet *r, int column, int64_t value) {
  char text[32];
  usnprintfchar(text, sizeof text, "%qd", (int64_t)value);
  return DataProvider_ResultSet_Call_setString(r, column, text);
}

// One row per host volume: "volumes", "filesys", "root", its URL, "", "".
int appendVolumeCatalogues(Kelda_Context *engine, RSet *r) {
  Url **list = nullptr;
  // Having no volume list is not an error; the result then simply gets no volume rows.
  if (File_getVolumesList(engine, &list) != 0 || list == nullptr) return 0;
  int err = 0;
  size_t count = (size_t)(uintptr_t)list[0];
  for (size_t i = 1; err == 0 && i <= count; i++) {
    char *root = Url_toUtf8String(list[i], Url_All);
    if (root == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    // The values line up with the columns of the query in getCatalogues: catalogue, source_name,
    // type, name, tbl_name and sql. "volumes" is also the catalogue name that getTables
    // recognises.
    const char *values[6] = {"volumes", "filesys", "root", root, "", ""};
    err = DataProvider_ResultSet_Call_insertRow(r);
    for (int c = 0; err == 0 && c < 6; c++) err = setText(r, c + 1, values[c]);
    if (err == 0) err = DataProvider_ResultSet_Call_updateRow(r);
    Pal_Mem_free(root);
  }
  File_freeVolumesList(engine, list);
  return err;
}

// The first five names are those of sqlite_master, so that volume rows fit below its tables; the
// other twelve describe volumes only.
const char *const VolumeColumns[17] = {"type",      "name",          "tbl_name",     "rootpage",        "sql",
                                       "blockSize", "mediaName",     "writable",     "fsType",          "totalSize",
                                       "freeSize",  "timeMounted",   "uniqueId",     "requiresLogin",
                                       "usesExternalLogin", "isLoggedIn", "accountName"};

// A row per readable host volume; the first also names the columns.
int appendVolumeTables(Kelda_Context *engine, RSet *r, bool volumesOnly) {
  Url **list = nullptr;
  if (File_getVolumesList(engine, &list) != 0 || list == nullptr) return 0;
  int err = 0;
  bool named = false;
  size_t count = (size_t)(uintptr_t)list[0];
  for (size_t i = 1; err == 0 && i <= count; i++) {
    FileSys_VolumeInfo items[12] = {};
    // Item k asks for information of type k + 1, and the answers are read back by the same k. Each
    // item has its own error, and one that failed shows as 0 or as empty text instead of failing
    // the row.
    for (int k = 0; k < 12; k++) items[k].type = k + 1;
    // By the root's index: the list and the answers come from one record.
    if (File_getVolumeInfoByRootIndex(engine, (int)i - 1, items, 12) != 0) continue;
    char *root = Url_toUtf8String(list[i], Url_All);
    char *media = items[3].error == 0 ? utf8Of((const uint16_t *)items[3].value.pointer) : nullptr;
    char *account = items[11].error == 0 ? utf8Of((const uint16_t *)items[11].value.pointer) : nullptr;
    // Unlike media and account this is no copy: it points into items, so File_freeVolumeInfo has
    // to come after the text has been set.
    const char *unique = items[7].error == 0 ? (const char *)items[7].value.pointer : nullptr;
    auto number = [&](int k) -> int64_t { return items[k].error == 0 ? (int64_t)items[k].value.number : 0; };
    auto wide = [&](int k) -> int64_t { return items[k].error == 0 ? (int64_t)items[k].value.number64 : 0; };
    err = DataProvider_ResultSet_Call_insertRow(r);
    if (err == 0 && !named) {
      // A negative column number addresses the column's name: c = 5 gives -6 for blockSize. Below
      // a full sqlite_master listing the first five names are already there, so naming starts at
      // the sixth; for volumes alone it starts at the first.
      for (int c = volumesOnly ? 0 : 5; err == 0 && c < 17; c++)
        err = DataProvider_ResultSet_Call_setString(r, -(c + 1), VolumeColumns[c]);
      named = true;
    }
    if (err == 0) err = setText(r, 1, "root");
    if (err == 0) err = setText(r, 2, root);
    if (err == 0) err = setText(r, 3, "");
    if (err == 0) err = setNumber(r, 4, 0);
    if (err == 0) err = setText(r, 5, "");
    if (err == 0) err = setNumber(r, 6, number(0));
    if (err == 0) err = setText(r, 7, media);
    if (err == 0) err = setNumber(r, 8, number(1) != 0);
    if (err == 0) err = setNumber(r, 9, number(2));
    if (err == 0) err = setNumber(r, 10, wide(4));
    if (err == 0) err = setNumber(r, 11, wide(5));
    if (err == 0) err = setNumber(r, 12, number(6));
    if (err == 0) err = setText(r, 13, unique);
    if (err == 0) err = setNumber(r, 14, number(8) != 0);
    if (err == 0) err = setNumber(r, 15, number(9) != 0);
    if (err == 0) err = setNumber(r, 16, number(10) != 0);
    if (err == 0) err = setText(r, 17, account);
    if (err == 0) err = DataProvider_ResultSet_Call_updateRow(r);
    Pal_Mem_free(root);
    Pal_Mem_free(media);
    Pal_Mem_free(account);
    File_freeVolumeInfo(engine, items, 12);
  }
  File_freeVolumesList(engine, list);
  return err;
}

} // namespace

int FileSys_MetaData_Internal_getCatalogues(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                            RSet *resultSet) {
  static const char Sql[] =
      "SELECT 'System Catalogue' AS catalogue, 'sqlite_master' AS source_name, type, name, tbl_name, sql FROM "
      "sqlite_master UNION SELECT  'System Catalogue' AS catalogue, 'sqlite_temp_master' AS source_name, type, "
      "name, tbl_name, sql FROM sqlite_temp_master;";
  // The SQL is prepared as written, and the result set is run without write-back. That matters
  // because the volume rows are added with insertRow and updateRow, and a writable window would
  // have FileSys_writeRow as its callback for them.
  int err = FileSys_Statement_Internal_create(metadata->base.context, metadata->connection, Sql, 1, 0, statement);
  if (err == 0) err = FileSys_ResultSet_Private_executeQuery(resultSet, statement, 1, 1);
  if (err == 0) {
    // Loaded first, so that the volumes follow the catalogue's rows.
    err = DataProvider_ResultSet_Call_afterLast(resultSet);
    if (err == DataProvider_Err_NoRow) err = 0;
  }
  if (err == 0) err = appendVolumeCatalogues(engineOf(&metadata->base), resultSet);
  if (err == 0) err = DataProvider_ResultSet_Call_beforeFirst(resultSet);
  return err;
}

// Succeeds without touching the statement or the result set, so the caller must not expect either
// to have been set up.
int FileSys_MetaData_Internal_getSchemas(DataProvider_MetaData *, DataProvider_Statement *, RSet *) { return 0; }

int FileSys_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue, const char *,
                                        const char *tablePattern, DataProvider_Statement *statement,
                                        RSet *resultSet) {
  // Null, "" or "*" asks for both schema tables and the volumes, "volumes" for the volumes alone.
  // Other text is taken as the name of the table to read, such as sqlite_master.
  bool all = catalogue == nullptr || catalogue[0] == 0 || Pal_strcmp(catalogue, "*") == 0;
  bool volumes = !all && Pal_strcmp(catalogue, "volumes") == 0;
  bool pattern = tablePattern != nullptr && tablePattern[0] != 0 && Pal_strcmp(tablePattern, "*") != 0;
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = 0;
  if (volumes) {
    // A comparison with NULL is not true for a row in SQL, so this finds nothing but still
    // supplies the five columns of sqlite_master.
    err = String_Buffer_append("SELECT * FROM sqlite_master WHERE type=NULL;", -1, &b) != 0 ? Error_OutOfMemory : 0;
  } else {
    // A table name cannot be a bound parameter, so the catalogue goes into the text as a quoted
    // identifier. The pattern is a value and is bound further down.
    if (all) {
      err = String_Buffer_append("SELECT * FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
                                 "sqlite_temp_master) ",
                                 -1, &b) != 0
                ? Error_OutOfMemory
                : 0;
    } else if (String_Buffer_append("SELECT * FROM ", -1, &b) != 0 || Sqlite_quoteIdentifier(&b, catalogue) != 0 ||
               String_Buffer_append(" ", -1, &b) != 0) {
      err = Error_OutOfMemory;
    }
    if (err == 0 && String_Buffer_append(pattern ? "WHERE type='table' AND name LIKE ?" : "WHERE type='table' ORDER BY name",
                                         -1, &b) != 0)
      err = Error_OutOfMemory;
  }
  if (err == 0) err = FileSys_Statement_Internal_create(metadata->base.context, metadata->connection, b.string, 1, 0,
                                                         statement);
  String_Buffer_free(&b);
  // This has to follow the create, which prepares the query, and come before the run. The volumes
  // query has no placeholder, so binding a pattern to it would fail with DataProvider_Err_Bind.
  if (err == 0 && pattern && !volumes) err = FileSys_Statement_Internal_setParameterString(statement, 1, tablePattern);
  if (err == 0) err = FileSys_ResultSet_Private_executeQuery(resultSet, statement, 1, 1);
  if (err == 0 && (all || volumes)) {
    // Moving past the end first puts the volumes behind the rows of the query. An empty result
    // answers DataProvider_Err_NoRow, which is expected for "volumes" and cleared.
    err = DataProvider_ResultSet_Call_afterLast(resultSet);
    if (err == DataProvider_Err_NoRow) err = 0;
    if (err == 0) err = appendVolumeTables(engineOf(&metadata->base), resultSet, volumes);
  }
  if (err == 0) err = DataProvider_ResultSet_Call_beforeFirst(resultSet);
  return err;
}
