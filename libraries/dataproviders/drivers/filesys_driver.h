// The file-index driver ("filesys"): the explorer's index of files, an
// SQLite database ("files.db" in the settings folder for the specifier
// "FileSys:files.db") whose tables record scanned folders, the files in
// them, document statistics and view state, image facts and thumbnails.
//
// A connection opens the database and makes sure of its schema (version 7;
// any other version is dropped and rebuilt empty). A statement on the
// virtual table knownFiles is parsed and rewritten (filesys_transform.h)
// into a main, a count and two paging queries; running it first refreshes
// the index from a scan of the folder named by the statement's "path"
// parameter (the enumerator, FileSys_DirEnum_*), then opens a result set
// whose window pages through the rows. A changed row is written back to the
// index, and a changed name or path renames or moves the file itself.
//
// Every value that reaches SQL is bound; table and column names come from
// fixed lists or are quoted.
#pragma once

#include <sqlite3.h>
#include <stdint.h>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/dataproviders/resultset.h"

struct ArrayListPtr;
struct Url;

// Codes of the driver (the data-provider block).
enum {
  FileSys_Err_Folder = 0x9813,      // the folder of a file could not be read; the schema could not be made
  FileSys_Err_NoStatement = 0x981C, // a window operation without its statement; a change entry unreadable
  FileSys_Err_BadName = 0x981E      // a name or path a write-back refuses
};

// The schema version of "files.db", and the script that creates it (one
// text of fourteen statements, a transaction around the tables and indexes).
enum { FileSys_SchemaVersion = 7 };
extern const char FileSys_CreateScript[];

typedef struct FileSys_ConnectionData {
  KeldaDbConnection handle; // first: its readFailed finds the rest
  int32_t transactionOpen;
  int32_t counted; // counted in the data source's file-index connections
  char *path;      // the index file's Url text, for a set-aside during the run
  DataProviderContext *context;
} FileSys_ConnectionData;

// The SQL texts of the enumerator and the write-back, prepared on first use.
enum {
  FileSys_Sql_KnownDirectories = 0,
  FileSys_Sql_FindDirectory,
  FileSys_Sql_InsertDirectory,
  FileSys_Sql_UpdateDirectorySearch,
  FileSys_Sql_UpdateDirectory,
  FileSys_Sql_RemovedEntry,
  FileSys_Sql_DeleteThumbnails,
  FileSys_Sql_DeleteImages,
  FileSys_Sql_DeleteDocuments,
  FileSys_Sql_DeleteFiles,
  FileSys_Sql_DeleteDirectories,
  FileSys_Sql_DeleteFile,
  FileSys_Sql_UpdateFile,
  FileSys_Sql_InsertFile,
  FileSys_Sql_FolderRows,
  FileSys_Sql_DeleteFileThumbnail,
  FileSys_Sql_DeleteFileImage,
  FileSys_Sql_DeleteFileDocument,
  FileSys_Sql_Count = 18
};

typedef struct FileSys_StatementData {
  sqlite3 *db;
  sqlite3_stmt *main;
  sqlite3_stmt *backward;
  sqlite3_stmt *forward;
  sqlite3_stmt *count;
  int32_t mapCount;
  int32_t *map;                 // paging parameters: -1 the query's own, else a result position
  int32_t ownParameters;        // the query's own "?" parameters
  struct ArrayListPtr *queue;   // FileSys_DirInfo still to scan (one refresh)
  struct ArrayListPtr *known;   // FileSys_DirInfo recorded in the index (one refresh)
  sqlite3_stmt *sql[FileSys_Sql_Count];
  uint32_t refreshTime;
  char *nameBuffer;             // FileSys_DirEnum_getNameString's buffer
  size_t nameCapacity;
} FileSys_StatementData;

/* ---- connections ---------------------------------------------------------------------- */

// The connection maker of the driver registry ("filesys").
int FileSys_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameterString,
                                       DataProvider_Connection *connection);
void FileSys_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
int FileSys_Connection_Internal_init(DataProvider_Base *connection);
// Accepts a half-built connection.
void FileSys_Connection_Internal_destroy(DataProvider_Base *connection);
int FileSys_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                                 DataProvider_Statement *statement);
int FileSys_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection,
                                                    DataProvider_MetaData *metadata);
int FileSys_Connection_Internal_begin(DataProvider_Connection *connection);
int FileSys_Connection_Internal_commit(DataProvider_Connection *connection);
int FileSys_Connection_Internal_rollback(DataProvider_Connection *connection);
// The connection's database, or null.
sqlite3 *FileSys_Connection_Internal_getHandle(DataProvider_Connection *connection);

/* ---- statements -------------------------------------------------------------------------- */

// internalUse: the enumerator's own statement (main query only, no LIMIT);
// rewrite: queries on knownFiles may be rewritten.
int FileSys_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                      const char *sql, int internalUse, int rewrite,
                                      DataProvider_Statement *statement);
void FileSys_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void FileSys_Statement_Internal_destroy(DataProvider_Base *statement);
int FileSys_Statement_Internal_init(DataProvider_Base *statement);
int FileSys_Statement_Internal_execute(DataProvider_Statement *statement);
int FileSys_Statement_Internal_executeQuery(DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);
// index > 0 binds the text to that parameter of every statement of the
// rewrite; index 0 applies a parameter string ("path", "recursive",
// "extensions", "windowsize").
int FileSys_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *value);
int FileSys_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value);

/* ---- result sets and rows ------------------------------------------------------------------ */

int FileSys_ResultSet_Private_executeQuery(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement,
                                           int noWriteBack, int noPaging);
void FileSys_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void FileSys_ResultSet_Internal_destroy(DataProvider_Base *resultSet);
int FileSys_ResultSet_Internal_init(DataProvider_Base *resultSet);
int FileSys_ResultSet_Internal_getRow(DataProvider_ResultSet *resultSet, DataProvider_Row *row);

int FileSys_countResults(void *resultSet, int32_t *count);
int FileSys_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *loadedRows, Single_Row **namesRow,
                        int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
int FileSys_loadForward(void *resultSet, struct ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                        int32_t parameterCount, int32_t *parameterColumns, struct ArrayListPtr *newRows);
int FileSys_loadBackward(void *resultSet, struct ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                         int32_t parameterCount, int32_t *parameterColumns, struct ArrayListPtr *newRows);
// Writes a changed or new row to the index (and a changed name or path to
// the file). columns: 0-based indexes of the changed columns ended by -1.
int FileSys_writeRow(void *resultSet, Single_Row *row, Single_Row *header, int32_t *changedColumns, int insert);
// Deletes the row's file, then its index row.
int FileSys_deleteRow(void *resultSet, Single_Row *row, Single_Row *header);
// One table's part of a write-back: the listed columns among the changed
// ones, updated or inserted.
int FileSys_writeTable(void *resultSet, Single_Row *row, Single_Row *header, int32_t *changedColumns, int insert,
                       const char *table, const char *const *columns);

int FileSys_Row_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet,
                                Single_Row *rowValues, Single_Row *header, DataProvider_Row *row);
void FileSys_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);

/* ---- metadata ---------------------------------------------------------------------------------- */

int FileSys_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                     DataProvider_MetaData *metadata);
void FileSys_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void FileSys_MetaData_Internal_destroy(DataProvider_Base *metadata);
int FileSys_MetaData_Internal_init(DataProvider_Base *metadata);
int FileSys_MetaData_Internal_getCatalogues(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                            DataProvider_ResultSet *resultSet);
int FileSys_MetaData_Internal_getSchemas(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                         DataProvider_ResultSet *resultSet);
int FileSys_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue,
                                        const char *schemaPattern, const char *tablePattern,
                                        DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);

/* ---- the enumerator ------------------------------------------------------------------------------ */

// A folder to scan or known from the index.
typedef struct FileSys_DirInfo {
  char *path;          // owned, 8-bit
  uint32_t modifiedTime; // as listed in the parent; 0 for the scan's starting folder
  int32_t dirId;
  uint32_t checkSum;
  uint32_t lastVisitedFull;
  uint32_t lastVisitedPartial;
  char *search;        // owned or null
  int32_t visited;
} FileSys_DirInfo;

// One listed name.
typedef struct FileSys_DirectoryEntry {
  uint16_t *name;      // owned
  char *utf8;          // owned: the name as stored
  int32_t nameLength;
  uint32_t modifiedTime;
  uint32_t createTime;
  uint64_t size;
  uint32_t attrib;
  int32_t dirId;
} FileSys_DirectoryEntry;

// A change to apply: kind 0 insert, 1 remove, 2 update.
typedef struct FileSys_ChangeListEntry {
  int32_t kind;
  char *name;          // owned, UTF-8
  uint32_t type;
  uint32_t ranking;
  uint32_t modifiedTime;
  uint32_t createTime;
  uint64_t fileSize;
  uint32_t attrib;
  int32_t id;
  int32_t dirId;
} FileSys_ChangeListEntry;

// The URL of an indexed path: a "file://localhost/..." path is the text of
// a local file name (its "%", "?" and "#" are part of the name, escaped
// in the URL); other paths are taken as URLs. 0 or the URL layer's code.
int FileSys_pathUrl(const char *path, struct Url **url);

// Refreshes the index for the statement's "path" ("extensions" and
// "recursive" as set). 0 without a path.
int FileSys_DirEnum_loadFiles(DataProvider_Statement *statement);
// Scans one folder and appends its differences to the change list.
int FileSys_DirEnum_loadFilesFromOneDirectory(DataProvider_Statement *statement, FileSys_StatementData *data,
                                              FileSys_DirInfo *dirInfo, const char *extensionsText,
                                              struct ArrayListPtr *extensionList, struct ArrayListPtr **changeList);
int FileSys_DirEnum_setInfo(sqlite3_stmt *statement, void *dirInfo);
int FileSys_DirEnum_addToKnownDirectories(sqlite3_stmt *statement, void *data);
int FileSys_DirEnum_getPathAttribAndId(sqlite3_stmt *statement, void *record);
int FileSys_DirEnum_compareDirInfo(const void *a, const void *b);
// Names in code-point order, the order of SQLite's BINARY collation.
int FileSys_DirEnum_compareOneDirectoryEntry(const void *a, const void *b);
int FileSys_DirEnum_addInsertToChangeList(struct ArrayListPtr *changeList, const FileSys_DirectoryEntry *entry);
int FileSys_DirEnum_addRemoveToChangeList(struct ArrayListPtr *changeList, int32_t id, const char *name);
// Column 2 of the current row in the statement data's reusable buffer.
const char *FileSys_DirEnum_getNameString(FileSys_StatementData *data, sqlite3_stmt *statement);
void FileSys_DirEnum_destroyDirInfo(void *dirInfo);
void FileSys_DirEnum_destroyDirectoryEntry(void *entry);
void FileSys_DirEnum_destroyChangeListEntry(void *entry);
// The 32-bit hash of one listed entry.
uint32_t FileSys_DirEnum_entryHash(const uint16_t *name, uint32_t modifiedTime, uint32_t createTime,
                                   uint32_t attributes, uint32_t sizeLow);
// 1 when an open error means the folder is not there (its listing is then
// empty); any other error ends the folder's scan.
int FileSys_DirEnum_isNotFound(int openError);
