// The cloud folder driver: a folder of the cloud-storage service or of the
// online-documents service as read-only rows of nine columns (name,
// attrib, type, modifiedTime, size, thumb, path, resourceId, accessTime),
// directories first. A connection is one signed-in account: with stored
// tokens, or with a user name and password (synchronously, or with a
// listener on the data source asynchronously: the connection comes back
// with 0x9822 and one data-changed event, reason 6 signed in, 7 refused or
// 8 no connection, tells the outcome). Tokens obtained with a password go
// to the settings database's Cloud table, every value bound.
//
// It is the driver of the scheme "cloud": a data source "CLOUD:" opens its
// connections through Cloud_Connection_Internal_create. The service hosts
// and the cloud-storage consumer key and secret are engine settings
// (file_path.h's hosts; "Cloud_storageConsumerKey",
// "Cloud_storageConsumerSecret").
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/drivers/readonly_drivers.h"
#include "libraries/strings/containers/stringmap.h"
#include "libraries/strings/text/string_buffer.h"

struct ArrayListPtr;
struct Dropbox;
struct DropboxConfig;
struct File;
struct GoogleAuthenticator;
struct GoogleDocsFss_PathMap;

enum {
  Cloud_Service_None = 0,
  Cloud_Service_Storage = 1,
  Cloud_Service_Documents = 2
};

// Bounds on what a service's listing makes the driver follow.
enum { Cloud_MaxFeedPages = 1000 };

typedef struct Cloud_ConnectionData {
  int32_t service;
  int32_t credentialsMissing;
  void *serviceData; // Cloud_DropboxData or Cloud_GoogleData, owned
  int32_t signedIn;
  int32_t refused;   // a password sign-in completed without success
} Cloud_ConnectionData;

typedef struct Cloud_AuthPending {
  struct DropboxConfig *config; // the Dropbox object's once the sign-in started
  DataProvider_Connection *connection;
} Cloud_AuthPending;

typedef struct Cloud_DropboxData {
  struct Dropbox *dropbox;
  Cloud_AuthPending *pending;
} Cloud_DropboxData;

typedef struct Cloud_Completion {
  DataProvider_Connection *connection;
} Cloud_Completion;

struct Cloud_GoogleLogin;
typedef void (*Cloud_GoogleCompletedFn)(Cloud_Completion *completion, const char *token, int code, int failed);

// One asynchronous sign-in request of the online-documents service.
typedef struct Cloud_GoogleLogin {
  char *url;
  struct File *file;
  Cloud_GoogleCompletedFn completed;
  Cloud_Completion *completion;
  DataProvider_Connection *connection;
  int32_t spreadsheets;
  String_Buffer reply;
  int32_t running;
} Cloud_GoogleLogin;

typedef struct Cloud_GoogleData {
  struct GoogleAuthenticator *documentsAuthenticator;
  Cloud_GoogleLogin *documentsLogin;
  Cloud_Completion *documentsCompletion;
  struct GoogleAuthenticator *spreadsheetsAuthenticator;
  Cloud_GoogleLogin *spreadsheetsLogin;
  Cloud_Completion *spreadsheetsCompletion;
  char *spreadsheetsToken; // the stored or obtained one, owned
} Cloud_GoogleData;

/* ---- connections ------------------------------------------------------------------------------ */

int Cloud_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                     DataProvider_Connection *connection);
int parseCloudParams(DataProvider_Base *connection, const char *parameters, ...);
void Cloud_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *connection);
void Cloud_Connection_Internal_destroy(DataProvider_Base *connection);
int Cloud_Connection_Internal_init(DataProvider_Base *connection);
int Cloud_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                               DataProvider_Statement *statement);
int Cloud_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection,
                                                  DataProvider_MetaData *metadata);
int Cloud_Connection_Internal_begin(DataProvider_Connection *connection);
int Cloud_Connection_Internal_commit(DataProvider_Connection *connection);
int Cloud_Connection_Internal_rollback(DataProvider_Connection *connection);

int Cloud_Connection_Dropbox_Open(DataProvider_Connection *connection, Cloud_ConnectionData *data);
void Cloud_Connection_Dropbox_destroy(DataProvider_Connection *connection);
// The cloud-storage sign-in's end: failed 0 success, 1 refused, 2 no
// connection; code the cause.
void Cloud_Connection_completedCallback(void *pending, int code, int failed);

int Cloud_Connection_Google_Open(DataProvider_Connection *connection, Cloud_ConnectionData *data, const char *service);
int getGoogleToken(DataProvider_Connection *connection, Cloud_ConnectionData *data, const char *service,
                   const char *user, const char *password, const char *loginToken, const char *loginCaptcha,
                   char **token);
// The form body of a sign-in request (every value form-encoded): new text.
char *Cloud_googleLoginBody(const char *user, const char *password, const char *service, const char *loginToken,
                            const char *loginCaptcha);
int GoogleDocs_asyncCallback(void *request, uint32_t kind, void *notification);
void Cloud_Connection_GoogleDocs_destroy(DataProvider_Connection *connection);
void destroyAsycData(Cloud_GoogleLogin **request);

// The token store: the row of name in the settings database's Cloud table
// made or updated with the values given (null: left as it is).
int Cloud_Connection_writeAccessTokenAndSecret(DataProvider_Connection *connection, const char *name,
                                               const char *authority, const char *email, const char *userId,
                                               const char *userName, const char *fullUserName, const char *clientId,
                                               const char *token, const char *secret);
int Cloud_Connection_writeAccessTokenAndSecretFromMap(DataProvider_Connection *connection, StringMap *map);

/* ---- listings and metadata -------------------------------------------------------------------- */

// The folder path of a statement's SQL text: between its first "'" and the
// next lone one (a doubled quote stands for one), or null without a quote.
int Cloud_extractFolderPath(const char *sql, char **folderPath);

int Cloud_ResultSet_Private_executeQuery(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement);
void Cloud_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *resultSet);
void Cloud_ResultSet_Internal_destroy(DataProvider_Base *resultSet);
int Cloud_ResultSet_Internal_init(DataProvider_Base *resultSet);
int Cloud_ResultSet_Internal_getRow(DataProvider_ResultSet *resultSet, DataProvider_Row *rowObject);
int Cloud_ResultSet_Internal_deleteRow(DataProvider_ResultSet *resultSet);
int Cloud_writeRow(void *resultSet, Single_Row *row, Single_Row *names, int32_t *columns, int insert);
int Cloud_deleteRow(void *resultSet, Single_Row *row, Single_Row *names);

int DropBox_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *rows, Single_Row **namesRow,
                        int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
int GoogleDocs_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *rows, Single_Row **namesRow,
                           int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
int GoogleDocs_loadForward(void *resultSet, struct ArrayListPtr *rows, int32_t columnCount, int32_t *types,
                           int32_t parameter1, int32_t *parameter2, struct ArrayListPtr *newRows);
int GoogleDocs_loadBackward(void *resultSet, struct ArrayListPtr *rows, int32_t columnCount, int32_t *types,
                            int32_t parameter1, int32_t *parameter2, struct ArrayListPtr *newRows);
// One cloud-storage entry (a map) as a row; others skipped.
int DropBox_writeToResultSet(Any *entry, struct ArrayListPtr *rows, Cloud_ConnectionData *data, int32_t *rowCounter,
                             const char *apiHost);
// One page of an online-documents feed (url, or the result set's next-page
// link when null).
int GoogleDocs_load(DataProvider_ResultSet *resultSet, const char *url, struct ArrayListPtr *rows);
int GoogleDocs_writeToResultSet(Any *entry, struct ArrayListPtr *rows, Cloud_ConnectionData *data,
                                const char *listedPath, struct GoogleDocsFss_PathMap *pathMap, int32_t *rowCounter,
                                const char *documentsBase, const char *spreadsheetsBase);
// The rows of a parsed listing (a storage folder map, or a documents feed
// map), as the loads write them; for the listing's tests and fuzzing.
int Cloud_storageRows(StringMap *folder, struct ArrayListPtr *rows, const char *apiHost);
int Cloud_documentsRows(StringMap *feed, struct ArrayListPtr *rows, const char *listedPath,
                        struct GoogleDocsFss_PathMap *pathMap, const char *documentsBase,
                        const char *spreadsheetsBase);

int ResultSet_Common_createColumnNames(Single_Row **namesRow, int32_t **columnTypes, int32_t *columnCount);
int ResultSet_Common_writeDirRow(int dateFormat, struct ArrayListPtr *rows, int32_t *rowCounter, const char *date,
                                 const char *name, const char *path, const char *isDirectory, const char *size,
                                 const char *thumb, const char *kind, const char *resourceId);
// Seconds since 1970 (UTC) of an RFC 2822 (format 1) or ISO 8601 (format 2)
// date with its zone; 0 for a malformed one.
int64_t parseDate(int dateFormat, const char *text);
// A size text ("2.5 MB", "225.4KB", "1.2 GB") in bytes: K, M and G are
// powers of 1024; a size beyond INT64_MAX gives INT64_MAX.
uint64_t Cloud_parseSize(const char *text);

int Cloud_MetaData_Internal_setTable(DataProvider_ResultSet *resultSet, const char *displayName, const char *country,
                                     int64_t quotaQuota, int64_t quotaNormal, int64_t quotaShared, int64_t uid,
                                     const char *email);
