// The POP3 mailbox driver: the mailbox of a POP3 server as read-only rows,
// one per message (id, size, unique-id, subject, dateTime, from, multipart,
// message). A connection opens the mail database, connects (TLS on port
// 995, the server's certificate checked) and logs in with USER and PASS;
// the listing is one exchange of STAT, LIST, UIDL and TOP at the result
// set's first move, and a message's text is fetched with RETR when its
// "message" column is read, into the engine's message cache
// (message_cache.h) under the server, the user and its unique id.
//
// It is the driver of the scheme "pop": a data source "POP:" opens its
// connections through Pop_Connection_Internal_create. Connection
// properties: "popServer" (default: the setting "Pop_defaultServerHost",
// empty: nothing is contacted unless configured), "popAuth" ("unsecure"),
// "popPort" ("995"), "popUser", "popPass", "flags" (of the mail database).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/dataproviders/drivers/readonly_drivers.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"

struct ArrayListPtr;
struct TcpConnection;
struct TcpSslStatus;

// The setting that holds the default mail server host.
#define POP_DEFAULT_SERVER_SETTING "Pop_defaultServerHost"

enum {
  Pop_State_None = 0,
  Pop_State_Greeted = 1,
  Pop_State_LoggedIn = 2
};

// Limits on what a server's replies may make the driver keep.
enum {
  Pop_MaxDigits = 10,                // a message number or size
  Pop_MaxTopReply = 64 * 1024,       // one TOP reply
  Pop_MaxRetrReply = 16 * 1024 * 1024 // one RETR reply
};

// Where the exchange goes: a TCP connection (Pop_tcpChannel), or another
// source of server replies. Both functions return 0 or an error code;
// readSome takes the buffer's room in *length and gives the bytes read.
typedef struct Pop_Channel {
  int (*write)(void *data, const void *bytes, int length);
  int (*readSome)(void *data, void *buffer, int *length);
  void *data;
} Pop_Channel;
// The channel of a TCP connection.
Pop_Channel Pop_tcpChannel(struct TcpConnection *connection);

typedef struct Pop_ConnectionData {
  int32_t state;
  char *greeting;          // owned
  const char *server;      // the "popServer" property
  int32_t port;
  const char *user;        // the "popUser" property
  int32_t credentialsMissing;
  KeldaDbConnection database;
  struct TcpConnection *tcp;
  struct TcpSslStatus *ssl; // owned, port 995 only
  Pop_Channel channel;      // over tcp
  int32_t counted;         // counted in the data source's POP3 connections
} Pop_ConnectionData;

// Reads one server reply through a caller's buffer.
typedef struct Pop_Reader {
  Pop_Channel *connection;
  char *buffer;
  int32_t capacity;
  int32_t count;
  int32_t position; // -1 before the first byte
} Pop_Reader;

// A growable text with an upper bound.
typedef struct Pop_String {
  char *text;
  size_t capacity;
  size_t length;
  size_t limit; // the most bytes the text may hold
} Pop_String;

/* ---- connections ------------------------------------------------------------------------------ */

int Pop_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                   DataProvider_Connection *connection);
int parsePopParams(DataProvider_Base *connection, const char *parameters, ...);
void Pop_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *connection);
void Pop_Connection_Internal_destroy(DataProvider_Base *connection);
int Pop_Connection_Internal_init(DataProvider_Base *connection);
int Pop_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                             DataProvider_Statement *statement);
int Pop_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection, DataProvider_MetaData *metadata);
int Pop_Connection_Internal_begin(DataProvider_Connection *connection);
int Pop_Connection_Internal_commit(DataProvider_Connection *connection);
int Pop_Connection_Internal_rollback(DataProvider_Connection *connection);
// TCP (and TLS for port 995) and the greeting; then the login.
int Pop_Connection_Open(DataProvider_Connection *connection);
int Pop_Connection_User(DataProvider_Connection *connection);
// 0 when length is above 1 and the text ends with CR LF, else 0x981F.
int Pop_CheckResponseFormat(const char *text, int length);
// 0 for "+OK" (any case) followed by a space or the end, else 0x981F.
int Pop_CheckPositiveResponse(const char *text, int length);
// Terminates buffer after length bytes, then both checks.
int Pop_CheckResponse(char *buffer, int length);
// Makes the folders of a 16-bit URL path; 0 when the URL cannot be made.
int Pop_createPath(struct Kelda_Context *context, const uint16_t *path);

/* ---- listing and retrieval ------------------------------------------------------------------- */

int Pop_ResultSet_Private_executeQuery(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement);
void Pop_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *resultSet);
void Pop_ResultSet_Internal_destroy(DataProvider_Base *resultSet);
int Pop_ResultSet_Internal_init(DataProvider_Base *resultSet);
int Pop_ResultSet_Internal_getRow(DataProvider_ResultSet *resultSet, DataProvider_Row *rowObject);
int Pop_ResultSet_Internal_deleteRow(DataProvider_ResultSet *resultSet);
// Columns 7 ("yes" for a multipart/mixed message) and 8 (the message text,
// fetched once) as the Part of the listing reads them; others generic.
int Pop_ResultSet_Internal_getString(DataProvider_ResultSet *resultSet, int column, char *buffer, int32_t *length);
int Pop_ResultSet_Internal_getStringByName(DataProvider_ResultSet *resultSet, const char *name, char *buffer,
                                           int32_t *length);
int Pop_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *rows, Single_Row **namesRow,
                    int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
int Pop_writeRow(void *resultSet, Single_Row *row, Single_Row *names, int32_t *columns, int insert);
int Pop_deleteRow(void *resultSet, Single_Row *row, Single_Row *names);

// The listing's exchange over an open connection into rows (for the
// driver and its tests).
int Pop_listMailbox(Pop_Channel *connection, struct ArrayListPtr *rows);
// One RETR exchange: *text (new, NUL-terminated, *length bytes without the
// NUL) of the reply after its status line. size is the listed size.
int Pop_retrieve(Pop_Channel *connection, int64_t number, int64_t size, char **text, size_t *length);

int Pop_beginResponse(Pop_Reader *reader, Pop_Channel *connection, char *buffer);
int Pop_next(Pop_Reader *reader, char *character);
int Pop_expectOK(Pop_Reader *reader);
// The rest of a line, at most 99 characters, into line (100 bytes).
int Pop_readLine(Pop_Reader *reader, char *line);
int Pop_stringAppend(Pop_String *text, char character);
int Pop_parseHeaderElement(const char *headerName, int64_t messageNumber, int valueIndex, struct ArrayListPtr *rows,
                           const char *text, size_t *position);
