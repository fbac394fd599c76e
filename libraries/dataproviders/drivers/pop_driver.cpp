/*
 * Connects the data provider layer to a POP3 mailbox and to a local SQLite database for its
 * messages. Creating a connection merges the parameters, opens the database, makes its table when
 * needed and, if user and password are known, contacts the server and logs in. Everything this
 * gathers hangs on the connection's driver pointer, and one destroy function releases it, also
 * after a creation that failed halfway. The metadata call works on the stored account settings
 * instead: it fills in defaults, returns them as one row and makes the mail folders.
 */
#include "libraries/dataproviders/drivers/pop_driver.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char *connectionType(DataProvider_Base *) { return "PopConnection"; }

// Both statements say IF NOT EXISTS, so running the script on a database that already has the
// table and index changes nothing.
const char CreateScript[] =
    "BEGIN;CREATE TABLE IF NOT EXISTS Messages ( id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT NOT NULL, "
    "length INTEGER, subject TEXT, dateTime INTEGER, whoFrom TEXT, mime TEXT, message TEXT );CREATE INDEX IF NOT "
    "EXISTS uid_idx ON Messages(unique_id);COMMIT;";

// Null is a normal answer: the driver data is gone once the connection has been destroyed.
Pop_ConnectionData *connData(DataProvider_Connection *c) {
  return c != nullptr ? (Pop_ConnectionData *)c->driver : nullptr;
}

Kelda_Context *engineOf(DataProvider_Base *object) {
  return object != nullptr && object->context != nullptr ? object->context->engine : nullptr;
}

// These two fit the TCP functions to the channel's untyped callbacks; the data pointer must be the
// TcpConnection that Pop_tcpChannel stored.
int tcpWrite(void *data, const void *bytes, int length) { return Tcp_write((TcpConnection *)data, bytes, length); }
int tcpReadSome(void *data, void *buffer, int *length) {
  return Tcp_readSome((TcpConnection *)data, buffer, length);
}

// A new 8-bit text of a 16-bit engine property, or null when it is unset.
char *property8(Kelda_Context *engine, const char *name) {
  if (engine == nullptr || engine->properties == nullptr) return nullptr;
  uint16_t *value = Pal_Properties_getString(engine, engine->properties, name, nullptr);
  char *out = nullptr;
  if (value != nullptr) Error_signalOomIfOom(Uconv_fromUnicode(value, &out, 1, engine));
  Pal_Mem_free(value);
  return out;
}

// The settings folder as a file URL text ending in "/", or null (also
// without a settings folder: *none is then set).
char *settingsBase(Kelda_Context *engine, bool *none) {
  *none = false;
  char *folder = property8(engine, "Quarel_settingsPath");
  // An unset and an empty setting are treated alike. The flag lets callers tell this case from a
  // null result caused by lack of memory.
  if (folder == nullptr || folder[0] == 0) {
    Pal_Mem_free(folder);
    *none = true;
    return nullptr;
  }
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = 0;
  if (Pal_strncmp(folder, "file://localhost/", 17) == 0) err = String_Buffer_append(folder, -1, &b);
  else if (folder[0] == '/')
    err = String_Buffer_append("file://localhost", -1, &b) | String_Buffer_append(folder, -1, &b);
  else err = String_Buffer_append("file://localhost/", -1, &b) | String_Buffer_append(folder, -1, &b);
  size_t n = Pal_strlen(folder);
  // Callers append "email/" directly, so the separator must be there exactly once.
  if (err == 0 && (n == 0 || folder[n - 1] != '/')) err = String_Buffer_append("/", 1, &b);
  Pal_Mem_free(folder);
  char *out = nullptr;
  if (err != 0 || String_Buffer_claim(&b, &out) != 0) out = nullptr;
  String_Buffer_free(&b);
  return out;
}

char *concat(const char *a, const char *b) {
  size_t na = Pal_strlen(a), nb = Pal_strlen(b);
  char *out = (char *)Pal_Mem_malloc(na + nb + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, a, na);
  // The extra byte copies the terminator of the second text along with it.
  memcpy(out + na, b, nb + 1);
  return out;
}

int createPath8(Kelda_Context *engine, const char *path) {
  uint16_t *wide = ustrdupchar(path);
  if (wide == nullptr) return Error_OutOfMemory;
  int err = Pop_createPath(engine, wide);
  Pal_Mem_free(wide);
  return err;
}

// One command and its one-read reply, which must be "+OK". A command that
// does not fit the buffer is refused before anything is sent.
int command(Pop_ConnectionData *d, const char *verb, const char *argument) {
  char buffer[1024];
  // Counts the space and the line end but not the terminator: "USER" with "bob" needs 4 + 1 + 3 +
  // 2 = 10 bytes, and just those 10 are sent.
  size_t need = Pal_strlen(verb) + 1 + Pal_strlen(argument) + 2;
  if (need >= sizeof buffer) return Pop_Err_Protocol;
  usnprintfchar(buffer, sizeof buffer, "%s %s\r\n", verb, argument);
  int err = Tcp_write(d->tcp, buffer, (int)need);
  if (err != 0) return err;
  // The reply reuses the command's buffer and leaves one byte free, because Pop_CheckResponse
  // writes a terminator behind what was read.
  int length = (int)sizeof buffer - 1;
  err = Tcp_readSome(d->tcp, buffer, &length);
  if (err != 0) return err;
  return Pop_CheckResponse(buffer, length);
}

// A value that would end the command line and start another one.
bool unsafeValue(const char *value) {
  for (const char *p = value; *p != 0; p++)
    if (*p == '\r' || *p == '\n') return true;
  return false;
}

} // namespace

Pop_Channel Pop_tcpChannel(TcpConnection *connection) {
  Pop_Channel c = {tcpWrite, tcpReadSome, connection};
  return c;
}

/* ---- responses ------------------------------------------------------------------------------ */

int Pop_CheckResponseFormat(const char *text, int length) {
  // The length is tested first, since the two bytes before the end are read by index. For
  // "+OK\r\n" with length 5 these are at 3 and 4.
  if (text == nullptr || length <= 1 || text[length - 2] != '\r' || text[length - 1] != '\n') return Pop_Err_Protocol;
  return 0;
}

int Pop_CheckPositiveResponse(const char *text, int length) {
  if (text == nullptr || length <= 3 || text[0] != '+' || (text[1] != 'O' && text[1] != 'o') ||
      (text[2] != 'K' && text[2] != 'k'))
    return Pop_Err_Protocol;
  // The status must end after the two letters, so "+OK ready" and "+OK\r\n" pass while "+OKAY" is
  // refused.
  if (length > 3 && text[3] != ' ' && text[3] != 0 && !(text[3] == '\r')) return Pop_Err_Protocol;
  return 0;
}

int Pop_CheckResponse(char *buffer, int length) {
  if (buffer == nullptr || length < 0) return Pop_Err_Protocol;
  // Writes one byte past the given length, so the buffer must be at least one byte larger than the
  // data read into it.
  buffer[length] = 0;
  int err = Pop_CheckResponseFormat(buffer, length);
  return err != 0 ? err : Pop_CheckPositiveResponse(buffer, length);
}

int Pop_createPath(Kelda_Context *engine, const uint16_t *path) {
  Url *url = Url_create(path);
  if (url == nullptr) return 0;
  int err = File_createPath(url, engine);
  Url_destroy(url);
  return err;
}

/* ---- connections ---------------------------------------------------------------------------- */

void Pop_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The generic table is filled in first and then partly replaced; in the other order the POP3
  // entries would be overwritten.
  DataProvider_Connection_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = Pop_Connection_Internal_destroy;
  t->base.init = Pop_Connection_Internal_init;
  t->prepareStatement = Pop_Connection_Internal_prepareStatement;
  t->getDatabaseMetadata = Pop_Connection_Internal_getDatabaseMetadata;
  t->begin = Pop_Connection_Internal_begin;
  t->commit = Pop_Connection_Internal_commit;
  t->rollback = Pop_Connection_Internal_rollback;
}

int Pop_Connection_Internal_init(DataProvider_Base *) { return 0; }
// There are no transactions on a POP3 connection: begin, commit and rollback all report that they
// are not supported.
int Pop_Connection_Internal_begin(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }
int Pop_Connection_Internal_commit(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }
int Pop_Connection_Internal_rollback(DataProvider_Connection *) { return DataProvider_Err_NotSupported; }

// Also serves as the parse callback when parameters are copied from a data source, so it can run
// twice for one connection; the trailing arguments are not read.
int parsePopParams(DataProvider_Base *connection, const char *parameters, ...) {
  char *host = property8(engineOf(connection), POP_DEFAULT_SERVER_SETTING);
  int err;
  // No built-in server: without a setting or a parameter nothing is contacted.
  if (host != nullptr && host[0] != 0)
    err = DataProvider_Base_Internal_parseParams(connection, parameters, "popServer", host, "popAuth", "unsecure",
                                                 "popPort", "995", (const char *)nullptr);
  else
    err = DataProvider_Base_Internal_parseParams(connection, parameters, "popAuth", "unsecure", "popPort", "995",
                                                 (const char *)nullptr);
  Pal_Mem_free(host);
  if (err != 0) return err;
  const char *server = DataProvider_Base_Internal_getValue(connection, "popServer");
  if (server != nullptr && Pal_strncmp(server, "pop://", 6) == 0) {
    char *bare = Ustring_strdup(server + 6);
    if (bare == nullptr) return Error_OutOfMemory;
    size_t n = Pal_strlen(bare);
    if (n > 0 && bare[n - 1] == '/') bare[n - 1] = 0;
    err = DataProvider_Base_Internal_setValue(connection, "popServer", bare);
    Pal_Mem_free(bare);
    if (err != 0) return err;
  }
  Pop_ConnectionData *d = connData((DataProvider_Connection *)connection);
  // Missing credentials are no error here. The connection still opens its database, but creation
  // then leaves the server alone and no statement can be prepared.
  if (d != nullptr)
    d->credentialsMissing = DataProvider_Base_Internal_getValue(connection, "popUser") == nullptr ||
                            DataProvider_Base_Internal_getValue(connection, "popPass") == nullptr;
  return 0;
}

int Pop_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                   DataProvider_Connection *connection) {
  if (connection == nullptr) return Error_BadArgument;
  DataProviderContext *context = connection->base.context;
  int err = DataProvider_Base_Class_setVtable(&connection->base, context,
                                              (int)DataProvider_Class_DriverConnection + DataProvider_Driver_Pop, 9,
                                              Pop_Connection_Class_initVtable);
  if (err != 0) return err;
  // The generic create below works on the same base object, so a copy is taken first and handed to
  // ReadOnly_keepCounts afterwards.
  DataProvider_Base kept = connection->base;
  DataProvider_Connection_Internal_create(context, connection);
  ReadOnly_keepCounts(&connection->base, &kept);
  connection->dataSource = dataSource;
  // The zeroed block matters: destroy tests its pointers and its counted flag to find out how far
  // creation got.
  Pop_ConnectionData *d = (Pop_ConnectionData *)Pal_Mem_calloc(1, sizeof *d);
  connection->driver = d;
  if (d == nullptr) return Error_OutOfMemory;
  if (dataSource != nullptr)
    err = DataProvider_Base_Internal_copyParams(&connection->base, &dataSource->base, parsePopParams, "databasePath",
                                                "popServer", "windowsize", "query", (const char *)nullptr);
  // The connection's own parameters are parsed after those of the data source.
  if (err == 0) err = parsePopParams(&connection->base, parameters);
  if (err == 0) {
    // Server and user point at the connection's parameter values; destroy does not free them.
    d->server = DataProvider_Base_Internal_getValue(&connection->base, "popServer");
    d->user = DataProvider_Base_Internal_getValue(&connection->base, "popUser");
    if (d->server == nullptr || d->server[0] == 0) {
      Debug_printf("openDatabase failed\n");
      err = DataProvider_Err_Open;
    }
  }
  Kelda_Context *engine = engineOf(&connection->base);
  if (err == 0) {
    bool none = false;
    char *base = settingsBase(engine, &none);
    char *folder = base != nullptr ? concat(base, "email/") : nullptr;
    char *path = folder != nullptr ? concat(folder, "email.db") : nullptr;
    // Each step above hands a null on, so this one test catches a failure in any of them. Having
    // no settings folder also leaves the path null but is not an error.
    if (!none && path == nullptr) err = Error_OutOfMemory;
    // The mail folder is made first, so that a fresh settings folder opens.
    if (err == 0 && folder != nullptr) Error_signalOomIfOom(createPath8(engine, folder));
    const char *flagsText = DataProvider_Base_Internal_getValue(&connection->base, "flags");
    // The URI bit is masked out whatever the "flags" parameter says, so a parameter cannot turn on
    // SQLite's URI file names.
    int flags = (flagsText != nullptr ? Pal_atoi(flagsText) : 6) & ~SQLITE_OPEN_URI;
    // The library is initialised before the open, and if that fails the open is not tried; both
    // cases give the same error.
    if (err == 0 && (!p_kelda_sqlite3_kelda_initialise() ||
                     p_kelda_sqlite3_open(path != nullptr ? path : "", flags, &d->database) != SQLITE_OK)) {
      Debug_printf("DB OPEN FAILED path=%s err=%d\n", path != nullptr ? path : "", DataProvider_Err_Open);
      Debug_printf("openDatabase failed\n");
      err = DataProvider_Err_Open;
    }
    Pal_Mem_free(base);
    Pal_Mem_free(folder);
    Pal_Mem_free(path);
  }
  if (err == 0) {
    p_kelda_sqlite3_journalOff(d->database.db);
    Debug_printf("DB OPEN SUCCEEDED db=%p\n", (void *)d->database.db);
    if (dataSource != nullptr) {
      // Counted only once the database is open. The flag in the driver data remembers it, so that
      // destroy lowers the count only for a connection that raised it.
      dataSource->popConnections++;
      d->counted = 1;
    }
    // The first open connection of a data source makes the tables. A second one finds the count at
    // 2 and skips the script; without a data source it runs each time.
    if (dataSource == nullptr || dataSource->popConnections == 1) {
      char *message = nullptr;
      int rc = sqlite3_exec(d->database.db, CreateScript, nullptr, nullptr, &message);
      if (rc != SQLITE_OK) {
        Debug_printf("CREATE TABLES FAILED err=%d, errmsg=%s\n", rc, message != nullptr ? message : "");
        Debug_printf("Pop_Connection_createFilesTable failed\n");
        err = Pop_Err_CreateTable;
      }
      // Runs on success too, when the message is still null; sqlite3_free ignores null.
      sqlite3_free(message);
    }
  }
  // The server is contacted last, when the local database is ready, and only if there is a user
  // and a password to log in with.
  if (err == 0 && !d->credentialsMissing) {
    err = Pop_Connection_Open(connection);
    if (err == 0) err = Pop_Connection_User(connection);
  }
  // One call undoes whatever was reached: socket, database, count and driver data. The
  // connection's driver pointer is null afterwards.
  if (err != 0) Pop_Connection_Internal_destroy(&connection->base);
  return err;
}

// Goes through TCP connection, TLS where it applies, and the server's greeting, in that order. The
// state becomes greeted only when all of them succeeded.
int Pop_Connection_Open(DataProvider_Connection *connection) {
  Pop_ConnectionData *d = connData(connection);
  if (d == nullptr) return Pop_Err_Protocol;
  const char *server = DataProvider_Base_Internal_getValue(&connection->base, "popServer");
  const char *user = DataProvider_Base_Internal_getValue(&connection->base, "popUser");
  const char *portText = DataProvider_Base_Internal_getValue(&connection->base, "popPort");
  if (server == nullptr || server[0] == 0 || user == nullptr || portText == nullptr) return Pop_Err_Protocol;
  int port = Pal_atoi(portText);
  // Text that is not a number, or is out of range such as "70000", falls back to 995.
  if (port <= 0 || port > 65535) port = 995;
  d->port = port;
  // The port alone decides: 995 starts TLS, while another valid port such as 110 uses plain TCP.
  bool secure = port == 995;
  int err = Tcp_createConnection(engineOf(&connection->base), server, port, secure ? 1 : 0, &d->tcp);
  if (err != 0) {
    d->tcp = nullptr;
    return secure && err == Tcp_Err_Ssl ? Pop_Err_Protocol : err;
  }
  d->channel = Pop_tcpChannel(d->tcp);
  if (secure) {
    // The status block belongs to the driver data from here on, so destroy clears and frees it
    // even when the handshake fails.
    d->ssl = (TcpSslStatus *)Pal_Mem_calloc(1, sizeof(TcpSslStatus));
    if (d->ssl == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      err = Tcp_startSsl(d->tcp, server, port, nullptr, d->ssl);
      // Any problem with the server's certificate ends the connection.
      if (err == 0 && d->ssl->problems != 0) err = Pop_Err_Protocol;
      if (err == Tcp_Err_Ssl) err = Pop_Err_Protocol;
    }
  }
  if (err == 0) {
    char buffer[1024];
    // One byte is kept back for the terminator that is written behind the greeting.
    int length = (int)sizeof buffer - 1;
    err = Tcp_readSome(d->tcp, buffer, &length);
    if (err == 0 && length > 0) err = Pop_CheckResponse(buffer, length);
    if (err == 0) {
      if (length < 0) length = 0;
      buffer[length] = 0;
      // Skips the status and its space: "+OK ready\r\n" is kept as "ready\r\n", line end included.
      // A reply of four bytes or fewer gives an empty greeting.
      d->greeting = Ustring_strdup(length > 4 ? buffer + 4 : "");
      if (d->greeting == nullptr) err = Error_OutOfMemory;
    }
  }
  if (err != 0) {
    Tcp_destroyConnection(d->tcp);
    // Destroy closes whatever this pointer holds, so it must be null once the TCP connection has
    // been destroyed here.
    d->tcp = nullptr;
    // A server whose certificate was refused is a failed POP3 connection.
    return secure && err == Tcp_Err_Ssl ? Pop_Err_Protocol : err;
  }
  d->state = Pop_State_Greeted;
  return 0;
}

// Needs the connection made by Pop_Connection_Open. All checks on the values come before the first
// byte is sent, so a refused login leaves the session as it was.
int Pop_Connection_User(DataProvider_Connection *connection) {
  Pop_ConnectionData *d = connData(connection);
  if (d == nullptr || d->tcp == nullptr) return Pop_Err_Protocol;
  const char *auth = DataProvider_Base_Internal_getValue(&connection->base, "popAuth");
  const char *user = DataProvider_Base_Internal_getValue(&connection->base, "popUser");
  const char *pass = DataProvider_Base_Internal_getValue(&connection->base, "popPass");
  // Plain USER and PASS is the one method implemented; another "popAuth" value is refused rather
  // than replaced by it.
  if (auth == nullptr || Pal_strcmp(auth, "unsecure") != 0) return Pop_Err_Protocol;
  if (user == nullptr || pass == nullptr) return Pop_Err_Protocol;
  // A line break in either would send a command of the caller's choosing.
  if (unsafeValue(user) || unsafeValue(pass)) return Pop_Err_Protocol;
  int err = command(d, "USER", user);
  // PASS is sent only after USER was accepted, and the state changes to logged in only after both.
  if (err == 0) err = command(d, "PASS", pass);
  if (err == 0) d->state = Pop_State_LoggedIn;
  return err;
}

int Pop_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                             DataProvider_Statement *statement) {
  Pop_ConnectionData *d = connData(connection);
  // Without credentials no server connection was opened, so a statement would have nothing to talk
  // to.
  if (d == nullptr || d->credentialsMissing) return Pop_Err_Protocol;
  return Pop_Statement_Internal_create(connection->base.context, connection, sql, statement);
}

// Unlike statements, metadata needs no credentials: it reads and completes the account settings,
// so it also works before an account has been set up.
int Pop_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection, DataProvider_MetaData *metadata) {
  return Pop_MetaData_Internal_create(connection->base.context, connection, metadata);
}

// Copes with a connection in any stage of creation. A second call finds driver data and data
// source null and goes straight to the generic destroy.
void Pop_Connection_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Connection *c = (DataProvider_Connection *)object;
  Pop_ConnectionData *d = connData(c);
  bool counted = false;
  if (d != nullptr) {
    Pal_Mem_free(d->greeting);
    if (d->ssl != nullptr) TcpSslStatus_clear(d->ssl);
    Pal_Mem_free(d->ssl);
    if (d->tcp != nullptr) {
      Tcp_closeConnection(d->tcp);
      Tcp_destroyConnection(d->tcp);
    }
    if (d->database.db != nullptr) {
      int rc = p_kelda_sqlite3_close(&d->database);
      if (rc != SQLITE_OK) Debug_printf("WARNING: failed to close database err=%d\n", rc);
    }
    // Copied out because the driver data is freed before the data source's count is lowered.
    counted = d->counted != 0;
    Pal_Mem_free(d);
    c->driver = nullptr;
  }
  DataProvider_DataSource *ds = c->dataSource;
  if (ds != nullptr && counted) {
    ds->popConnections--;
    // SQLite is shared by three kinds of connection, so it is shut down only when the last of them
    // closes. With one file index connection still open, closing the last POP3 connection leaves
    // it running.
    if (ds->sqliteConnections < 1 && ds->fileSysConnections < 1 && ds->popConnections < 1 &&
        !p_kelda_sqlite3_kelda_finalise(0))
      Debug_printf("WARNING: database(s) still open when connection closed\n");
  }
  c->dataSource = nullptr;
  DataProvider_Connection_Internal_destroy(object);
}

/* ---- account settings ------------------------------------------------------------------------- */

namespace {

// A 16-bit account property, stored with its default first when empty.
char *accountText(Kelda_Context *engine, const char *name, const char *def) {
  char *value = property8(engine, name);
  // An empty value counts as unset. The default is stored and then read back, so the caller gets
  // what the properties now hold; without an engine or its properties nothing is stored.
  if ((value == nullptr || value[0] == 0) && engine != nullptr && engine->properties != nullptr) {
    Pal_Mem_free(value);
    uint16_t *wide = ustrdupchar(def);
    if (wide == nullptr) return nullptr;
    Pal_Properties_setString(engine, engine->properties, name, wide, 1);
    Pal_Mem_free(wide);
    value = property8(engine, name);
  }
  return value;
}

} // namespace

int Pop_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *, const char *, const char *,
                                    DataProvider_Statement *, DataProvider_ResultSet *resultSet) {
  static const char *const Names[6] = {"type", "name", "port", "user", "pass", "auth"};
  Kelda_Context *engine = engineOf(metadata != nullptr ? &metadata->base : nullptr);
  int err = DataProvider_ResultSet_Call_insertRow(resultSet);
  // Negative column numbers carry the headings: -1 is "type" and so on to -6, "auth". The values
  // go into columns 1 to 6 below in the same order.
  for (int i = 0; i < 6 && err == 0; i++) err = DataProvider_ResultSet_Call_setString(resultSet, -(i + 1), Names[i]);
  char *host = property8(engine, POP_DEFAULT_SERVER_SETTING);
  char *serverDefault = concat("pop://", host != nullptr ? host : "");
  char *withSlash = serverDefault != nullptr ? concat(serverDefault, "/") : nullptr;
  Pal_Mem_free(host);
  Pal_Mem_free(serverDefault);
  char *server = withSlash != nullptr ? accountText(engine, "popServer", withSlash) : nullptr;
  Pal_Mem_free(withSlash);
  char *user = accountText(engine, "popUser", "popuser");
  // A placeholder the account screen shows until a password is typed.
  char *pass = accountText(engine, "popPass", "password");
  char *auth = accountText(engine, "popAuth", "unsecure");
  uint32_t port = 995;
  if (engine != nullptr && engine->properties != nullptr) {
    port = Pal_Properties_getInt(engine, engine->properties, "popPort", 0);
    // Zero stands for an unset port; 995 is then stored, so the next call finds it.
    if (port == 0) {
      Pal_Properties_setInt(engine, engine->properties, "popPort", 995, 1);
      port = Pal_Properties_getInt(engine, engine->properties, "popPort", 995);
    }
  }
  // The settings above are completed even when the headings failed; only the row of values depends
  // on them.
  bool inserted = err == 0;
  if (inserted) {
    err = DataProvider_ResultSet_Call_setString(resultSet, 1, "root");
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 2, server != nullptr ? server : "");
    if (err == 0) err = DataProvider_ResultSet_Call_setInt(resultSet, 3, (int32_t)port);
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 4, user != nullptr ? user : "");
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 5, pass != nullptr ? pass : "");
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 6, auth != nullptr ? auth : "");
    if (err == 0) err = DataProvider_ResultSet_Call_updateRow(resultSet);
  }
  bool none = false;
  // Folders are made only after the row was written. A null base, whether from a missing settings
  // folder or from lack of memory, skips them and leaves the result unchanged.
  char *base = err == 0 ? settingsBase(engine, &none) : nullptr;
  if (base != nullptr) {
    const char *s = server != nullptr && Pal_strlen(server) > 6 ? server + 6 : "";
    char *email = concat(base, "email/");
    char *local = email != nullptr ? concat(email, "local/") : nullptr;
    char *account = email != nullptr ? concat(email, s) : nullptr;
    char *inbox = account != nullptr ? concat(account, "inbox/") : nullptr;
    // Parents come before their children, and a failed concat leaves null here and in the paths
    // built from it.
    char *folders[4] = {email, local, account, inbox};
    for (char *folder : folders) {
      // The row has already been delivered, so a folder that cannot be named or made does not fail
      // the call; lack of memory is only marked as one to ignore.
      if (folder == nullptr) {
        Error_setIgnoreErrOom();
        continue;
      }
      if (createPath8(engine, folder) == Error_OutOfMemory) Error_setIgnoreErrOom();
      Pal_Mem_free(folder);
    }
  }
  Pal_Mem_free(base);
  Pal_Mem_free(server);
  Pal_Mem_free(user);
  Pal_Mem_free(pass);
  Pal_Mem_free(auth);
  return err;
}
