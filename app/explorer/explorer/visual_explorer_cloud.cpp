// The cloud-storage and online-documents services of the explorer: login
// state, connections, listings, entries, account information and the URLs
// of their documents.
#include "app/explorer/explorer/visual_explorer_cloud.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "app/explorer/explorer/explorer_dialogs.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/dataproviders/drivers/secret_store.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/ue2/animation/ue2_animation.h"

namespace {

// Sent in place of the password when a stored token is used.
const char kPlaceholder[] = "stored-token";
const char kCreate[] = "CREATE TABLE IF NOT EXISTS Cloud ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
                       "ON CONFLICT ABORT, authority TEXT NOT NULL ON CONFLICT ABORT, email TEXT NOT NULL ON "
                       "CONFLICT ABORT, userId TEXT, userName TEXT, fullUserName TEXT, clientId TEXT, token TEXT, "
                       "secret TEXT );";
// Stored texts longer than this are refused rather than allocated.
const int32_t kMaxStored = 1 << 16;

struct Service {
  int kind;
  VisualExplorerCloud *cloud;
  int32_t *mirror;
  const char *row;    // name of the Cloud row and of the account table
  const char *config; // the mirror's configuration key
  UE2DataProvider_DataChangedHandler handler;
  void (*gotoRoot)(VisualExplorer *);
  VisualExplorer_DismissFn dismissed;
};

Service serviceOf(VisualExplorer *x, int kind) {
  if (kind == VisualExplorer_Cloud_Storage)
    return {kind, &x->dropbox, &x->dropboxLoggedIn, "DropBox", "QuarelConfig_dropboxLoggedIn",
            VisualExplorer_Dropbox_ConnectionHandler, gotoDropBox, dropboxErrorDismissedFn};
  return {kind, &x->googleDocs, &x->googleDocsLoggedIn, "GoogleDocs", "QuarelConfig_googledocsLoggedIn",
          VisualExplorer_Google_ConnectionHandler, gotoGoogleDocs, googleErrorDismissedFn};
}

Kelda_Context *engineOf(VisualExplorer *x) {
  return x != nullptr && x->client != nullptr ? x->client->engine : nullptr;
}

char *copyOf(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char *c = (char *)Pal_Mem_malloc(n);
  if (c != nullptr) memcpy(c, s, n);
  return c;
}

void forget(char **s) {
  if (*s != nullptr) memset(*s, 0, strlen(*s));
  Pal_Mem_free(*s);
  *s = nullptr;
}

// A text formatted into a buffer measured first (a new string).
char *format(const char *pattern, ...) {
  va_list a, b;
  va_start(a, pattern);
  va_copy(b, a);
  int n = vsnprintf(nullptr, 0, pattern, a);
  va_end(a);
  char *out = n >= 0 ? (char *)Pal_Mem_malloc((size_t)n + 1) : nullptr;
  if (out != nullptr) vsnprintf(out, (size_t)n + 1, pattern, b);
  va_end(b);
  return out;
}

// A setting of the engine (a new string), else a copy of fallback.
char *setting(VisualExplorer *x, const char *key, const char *fallback) {
  char *value = nullptr;
  if (x != nullptr && x->client != nullptr) {
    UE2Error *e = UE2System_getStringProperty(x->client, key, fallback, &value);
    bool read = e == nullptr;
    UE2Error_report(e);
    if (read && value != nullptr && value[0] != 0) {
      char *c = copyOf(value);
      UE2Mem_free(value);
      return c;
    }
    UE2Mem_free(value);
  }
  return copyOf(fallback);
}

char *escaped(const char *s) {
  char *out = nullptr;
  UE2Error_report(VisualExplorer_partialEscape(nullptr, s != nullptr ? s : "", &out));
  return out;
}

void setMirror(VisualExplorer *x, const Service &s, int32_t value) {
  *s.mirror = value;
  if (x->client != nullptr) UE2Error_report(UE2System_setIntegerProperty(x->client, s.config, value, 1));
}

void dropListing(VisualExplorer *x) {
  UE2ResultSet_destroy(x->resultSet);
  UE2Statement_destroy(x->statement);
  x->resultSet = nullptr;
  x->statement = nullptr;
}

void dropSource(VisualExplorerCloud *c) {
  UE2Connection_destroy(c->connection);
  c->connection = nullptr;
  c->connected = 0;
  if (c->dataSource != nullptr) {
    UE2Error_report(UE2DataSource_setOnDataChangeHandler(c->dataSource, nullptr, nullptr));
    UE2DataSource_destroy(c->dataSource);
    c->dataSource = nullptr;
  }
}

// A string column (a new string; null for SQL NULL or an empty value).
UE2Error *column(UE2ResultSet *r, const char *name, char **out) {
  *out = nullptr;
  int32_t length = 0;
  UE2Error *e = UE2ResultSet_getStringByName(r, name, nullptr, &length);
  if (e != nullptr || length <= 1) return e;
  if (length > kMaxStored) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  char *text = (char *)Pal_Mem_calloc(1, (size_t)length + 1);
  if (text == nullptr) return UE2Error_createOutOfMemory(nullptr);
  int32_t size = length + 1;
  e = UE2ResultSet_getStringByName(r, name, text, &size);
  if (e != nullptr) {
    Pal_Mem_free(text);
    return e;
  }
  *out = text;
  return nullptr;
}

// The stored row of a service.
struct Stored {
  int32_t rows = 0;
  char *authority = nullptr, *email = nullptr, *token = nullptr, *secret = nullptr;
  ~Stored() {
    Pal_Mem_free(authority);
    Pal_Mem_free(email);
    forget(&token);
    forget(&secret);
  }
};

// Runs sql on the settings database. With result, the result set and its
// statement (which it reads through) are the caller's to destroy.
UE2Error *settings(VisualExplorer *x, const char *sql, UE2Statement **statement, UE2ResultSet **result,
                   UE2DataSource **ds, UE2Connection **connection) {
  UE2Error *e = nullptr;
  if (*ds == nullptr) e = UE2DataSource_createSqlite(x->application, "SQLite:settings.db", ds);
  if (e == nullptr && *connection == nullptr) e = UE2DataSource_getConnection(*ds, "", connection);
  UE2Statement *s = nullptr;
  if (e == nullptr) e = UE2Connection_prepareStatement(*connection, sql, &s);
  if (e == nullptr) e = result != nullptr ? UE2Statement_executeQuery(s, result) : UE2Statement_execute(s);
  if (statement != nullptr) *statement = s;
  else UE2Statement_destroy(s);
  return e;
}

UE2Error *readStored(VisualExplorer *x, const Service &s, Stored *stored) {
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Statement *st = nullptr;
  char *select = format("SELECT id,name,authority,email,token,secret FROM Cloud WHERE name='%s';", s.row);
  UE2Error *e = select != nullptr ? settings(x, kCreate, nullptr, nullptr, &ds, &c)
                                  : UE2Error_createOutOfMemory(x->client);
  if (e == nullptr) e = settings(x, select, &st, &r, &ds, &c);
  if (e == nullptr) e = UE2ResultSet_getSize(r, &stored->rows);
  if (e == nullptr && stored->rows == 1) {
    e = UE2ResultSet_first(r);
    if (e == nullptr) e = column(r, "authority", &stored->authority);
    if (e == nullptr) e = column(r, "email", &stored->email);
    if (e == nullptr) e = column(r, "token", &stored->token);
    if (e == nullptr) e = column(r, "secret", &stored->secret);
    // The token and secret live in the secret store. Values found in the
    // row (kept there by an earlier version) move to the store, and the
    // row's columns are cleared.
    if (e == nullptr && (stored->token != nullptr || stored->secret != nullptr) &&
        SecretStore_write(engineOf(x), s.row, stored->token, stored->secret) == 0) {
      char *clear = format("UPDATE Cloud SET token=NULL, secret=NULL WHERE name='%s';", s.row);
      if (clear != nullptr) UE2Error_report(settings(x, clear, nullptr, nullptr, &ds, &c));
      Pal_Mem_free(clear);
    }
    char *token = nullptr, *secret = nullptr;
    if (e == nullptr && SecretStore_read(engineOf(x), s.row, &token, &secret) != 0)
      e = UE2Error_createOutOfMemory(x->client);
    forget(&stored->token);
    forget(&stored->secret);
    stored->token = token;
    stored->secret = secret;
    // A value of one character is no value.
    if (stored->token != nullptr && strlen(stored->token) < 2) forget(&stored->token);
    if (stored->secret != nullptr && strlen(stored->secret) < 2) forget(&stored->secret);
  }
  Pal_Mem_free(select);
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(st);
  UE2Connection_destroy(c);
  UE2DataSource_destroy(ds);
  return e;
}

// Asks for a login: the typed texts go to a new link record, shown in the
// login dialog now or queued behind the dialog that is open.
void askLogin(VisualExplorer *x, const Service &s) {
  VisualExplorerCloud *c = s.cloud;
  VisualExplorerLinkRecord *record =
      VisualExplorer_LinkRecord_create(VisualExplorer_Link_Link, c->user, c->password);
  forget(&c->user);
  forget(&c->password);
  if (record == nullptr) return;
  if (x->dialog == nullptr) {
    UE2Error_report(VisualExplorer_Dialogs_dialogCreate(x, x->ui.resourceFile, VisualExplorer_Dialog_Login,
                                                         linkCommand, record));
    setMirror(x, s, 0);
  } else {
    VisualExplorer_Dialogs_queue(x, VisualExplorer_Dialog_Login, linkCommand, record);
  }
}

// Connects with connection string text; a connection returned while its
// sign-in goes on is kept (its outcome comes as a change event).
UE2Error *connect(VisualExplorerCloud *c, const char *text) {
  if (text == nullptr) return UE2Error_createOutOfMemory(nullptr);
  UE2Error *e = UE2DataSource_getConnection(c->dataSource, text, &c->connection);
  return e;
}

UE2Error *list(VisualExplorer *x, const Service &s, int32_t *rows) {
  *rows = 0;
  char *sql = VisualExplorer_Cloud_listingQuery(x, s.kind, x->cwd);
  if (sql == nullptr) return UE2Error_createOutOfMemory(x->client);
  dropListing(x);
  UE2Error *e = UE2Connection_prepareStatement(s.cloud->connection, sql, &x->statement);
  if (e == nullptr) e = UE2Statement_executeQuery(x->statement, &x->resultSet);
  if (e == nullptr) e = UE2ResultSet_getSize(x->resultSet, rows);
  Pal_Mem_free(sql);
  if (*rows < 0) *rows = 0;
  return e;
}


// The start of a listing that reconnects: a suppressed navigation event
// resets the state, and the service's data source is made again with its
// change handler.
UE2Error *renewSource(VisualExplorer *x, const Service &s) {
  VisualExplorerCloud *c = s.cloud;
  dropSource(c);
  if (c->suppress) {
    c->state = VisualExplorer_Login_LoggedOut;
    setMirror(x, s, 0);
  }
  c->suppress = 0;
  UE2Error *e = UE2DataSource_createCloud(x->application, "CLOUD:", &c->dataSource);
  if (e == nullptr) e = UE2DataSource_setOnDataChangeHandler(c->dataSource, s.handler, x);
  return e;
}

// How a listing signs in to its service.
enum class SignIn { SettingsFailed, None, Token, User };

// Chooses the connection string (a new string in *text): the stored token
// (with its secret, where the service needs one), else the user name and
// password while signed in or signing in; with neither, a login is asked
// for unless the last one failed. SettingsFailed: the settings database
// could not be read.
SignIn chooseSignIn(VisualExplorer *x, const Service &s, bool needsSecret, char **text) {
  *text = nullptr;
  VisualExplorerCloud *c = s.cloud;
  Stored stored;
  UE2Error *db = readStored(x, s, &stored);
  if (db != nullptr) {
    UE2Error_report(db);
    return SignIn::SettingsFailed;
  }
  if (stored.rows == 1 && stored.token != nullptr && (stored.secret != nullptr || !needsSecret)) {
    *text = VisualExplorer_Cloud_tokenString(x, s.kind, stored.authority, stored.email, stored.token, stored.secret);
    return SignIn::Token;
  }
  if (stored.rows == 1 && c->user == nullptr && stored.email != nullptr) c->user = copyOf(stored.email);
  if ((c->state == VisualExplorer_Login_LoggedIn || c->state == VisualExplorer_Login_LoggingIn) &&
      UE2String_isValid(c->user) && UE2String_isValid(c->password)) {
    *text = VisualExplorer_Cloud_userString(x, s.kind, stored.rows == 1 ? stored.authority : nullptr, c->user,
                                            c->password);
    return SignIn::User;
  }
  if (c->state != VisualExplorer_Login_Failed) askLogin(x, s);
  return SignIn::None;
}

int storageCount(VisualExplorer *x) {
  Service s = serviceOf(x, VisualExplorer_Cloud_Storage);
  VisualExplorerCloud *c = s.cloud;
  int32_t rows = 0;
  bool usedToken = false;
  UE2Error *e = renewSource(x, s);
  if (e == nullptr) {
    char *text = nullptr;
    SignIn how = chooseSignIn(x, s, true, &text);
    if (how == SignIn::SettingsFailed) {
      // Nothing listed, the state stays.
      dropListing(x);
      return 1;
    }
    usedToken = how == SignIn::Token;
    if (how != SignIn::None) {
      e = connect(c, text);
      if (e == nullptr) e = list(x, s, &rows);
      if (e == nullptr && rows > 0) {
        c->state = VisualExplorer_Login_LoggedIn;
        setMirror(x, s, 1);
      }
    } else {
      dropListing(x);
    }
    forget(&text);
  }
  if (e != nullptr) {
    UE2Error_destroy(e);
    dropListing(x);
    rows = 0;
    if ((c->state == VisualExplorer_Login_LoggingIn || !usedToken) && c->connection == nullptr) {
      VisualExplorer_hideBusy(x);
      c->state = VisualExplorer_Login_LoggedOut;
      setMirror(x, s, 0);
      gotoDropBox(x);
    } else if (usedToken && c->state != VisualExplorer_Login_LoggingIn) {
      c->state = VisualExplorer_Login_Failed;
    }
  }
  return rows + 1;
}

int documentsCount(VisualExplorer *x) {
  Service s = serviceOf(x, VisualExplorer_Cloud_Documents);
  VisualExplorerCloud *c = s.cloud;
  char *root = VisualExplorer_Cloud_root(x, s.kind);
  if (root == nullptr) return 0;
  bool usedToken = false;
  UE2Error *e = nullptr;
  // Below the root an existing connection is reused; the root reconnects.
  bool reuse = c->dataSource != nullptr && c->connection != nullptr && c->connected && x->cwd != nullptr &&
               FilePath_compare(x->cwd, root) != 0;
  if (!reuse) e = renewSource(x, s);
  if (!reuse && e == nullptr) {
    char *text = nullptr;
    SignIn how = chooseSignIn(x, s, false, &text);
    usedToken = how == SignIn::Token;
    if (how == SignIn::Token || how == SignIn::User) {
      e = connect(c, text);
      c->connected = 1;
    }
    forget(&text);
    if (how == SignIn::SettingsFailed || how == SignIn::None) {
      dropListing(x);
      Pal_Mem_free(root);
      return 1;
    }
  }
  int32_t rows = 0;
  const char *rest = nullptr;
  if (e == nullptr && x->cwd != nullptr && FilePath_isParent(x->cwd, root, &rest)) {
    e = list(x, s, &rows);
  } else if (e == nullptr) {
    dropListing(x);
  }
  if (e == nullptr) {
    c->state = VisualExplorer_Login_LoggedIn;
    setMirror(x, s, 1);
  } else {
    int number = 0;
    UE2Error_getNumber(e, &number);
    UE2Error_destroy(e);
    dropListing(x);
    rows = 0;
    if (number == 0x9824) {
      forget(&c->user);
      forget(&c->password);
      UE2Error_report(VisualExplorer_Cloud_unlink(x, s.kind));
    } else if (c->state != VisualExplorer_Login_LoggingIn && usedToken) {
      char *copy = copyOf(root);
      if (copy != nullptr) {
        Pal_Mem_free(x->cwd);
        x->cwd = copy;
      }
      c->state = VisualExplorer_Login_Failed;
    }
  }
  Pal_Mem_free(root);
  return rows + 1;
}

// True when the explorer shows a cloud listing (status entry first).
bool cloudView(VisualExplorer *x) {
  if ((x->mode & (VisualExplorer_Mode_Dropbox | VisualExplorer_Mode_GoogleDocs)) != 0) return true;
  return x->cwd != nullptr && VisualExplorer_isCloud(x, x->cwd);
}

UE2Error *details(VisualExplorer *x, int kind, int index, char *buffer, int size, VisualExplorerEntryInfo *entry) {
  const char *what = kind == VisualExplorer_Cloud_Storage ? "VisualExplorer_Dropbox_details invalid params"
                                                          : "VisualExplorer_GoogleDocs_details invalid params";
  if (x == nullptr || buffer == nullptr || size <= 0 || entry == nullptr)
    return VisualExplorer_error(x, UE2Error_BadArgument, what);
  Service s = serviceOf(x, kind);
  VisualExplorerCloud *c = s.cloud;
  entry->id = -1;
  entry->row = index;
  entry->buffer = buffer;
  entry->path = buffer;
  buffer[0] = 0;
  // A cloud view starts with its status entry and has no parent entry:
  // the entry at index 1 is a row, whose showing proves the account usable.
  bool cloud = cloudView(x);
  bool parent = !cloud && VisualExplorer_listingHasUpEntry(x) != 0;
  if (cloud && index == 0) {
    static const int32_t kTexts[] = {190, 189, 191, 192};
    int32_t state = c->state >= 0 && c->state <= 3 ? c->state : 0;
    entry->type = VisualExplorer_Entry_Header;
    entry->attrib = 4;
    entry->displayStringId = kTexts[state];
    entry->style = state == VisualExplorer_Login_LoggedIn ? "textfield.explorer.entry.loggedin"
                                                          : "textfield.explorer.entry";
    bool hide = state == VisualExplorer_Login_LoggedOut || state == VisualExplorer_Login_Failed ||
                (kind == VisualExplorer_Cloud_Documents && state == VisualExplorer_Login_LoggedIn);
    if (hide) VisualExplorer_hideBusy(x);
    return nullptr;
  }
  if (index == 1) {
    // An entry below the status entry: the account is usable.
    c->state = VisualExplorer_Login_LoggedIn;
    setMirror(x, s, 1);
    VisualExplorer_hideBusy(x);
  }
  if (parent && index == (cloud ? 1 : 0)) {
    entry->type = VisualExplorer_Entry_Folder;
    snprintf(buffer, (size_t)size, "..");
    return nullptr;
  }
  int32_t row = cloud ? index - (parent ? 1 : 0) : index + (parent ? 0 : 1);
  if (x->resultSet == nullptr || row < 1) return nullptr;
  UE2Error *e = UE2ResultSet_moveTo(x->resultSet, row);
  if (e != nullptr) {
    UE2Error_report(e);
    return nullptr;
  }
  entry->row = row;
  int32_t attrib = 0;
  int64_t value = 0;
  if (UE2Error *a = UE2ResultSet_getIntByName(x->resultSet, "attrib", &attrib)) UE2Error_report(a);
  entry->attrib = attrib;
  entry->type = (attrib & 4) != 0 ? VisualExplorer_Entry_Folder : VisualExplorer_Entry_File;
  if (UE2Error *a = UE2ResultSet_getLongByName(x->resultSet, "modifiedTime", &value)) UE2Error_report(a);
  else entry->modifiedTime = value < 0 ? 0 : value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
  char *path = nullptr, *name = nullptr, *resource = nullptr;
  bool read = column(x->resultSet, "path", &path) == nullptr;
  UE2Error *n = column(x->resultSet, "name", &name);
  read = read && n == nullptr;
  UE2Error_report(n);
  if (kind == VisualExplorer_Cloud_Storage) {
    value = 0;
    if (UE2Error *a = UE2ResultSet_getLongByName(x->resultSet, "size", &value)) UE2Error_report(a);
    entry->fileSize = value < 0 ? 0 : value;
    size_t pathLength = path != nullptr ? strlen(path) : 0, nameLength = name != nullptr ? strlen(name) : 0;
    // The joined path must fit with room to spare, else it stays empty.
    if (read && (size_t)size > pathLength + nameLength + 24) {
      snprintf(buffer, (size_t)size, "%s/%s", path != nullptr ? path : "", name != nullptr ? name : "");
      entry->nameOffset = (int32_t)pathLength + 1;
    }
  } else {
    UE2Error *r = column(x->resultSet, "resourceId", &resource);
    read = read && r == nullptr;
    UE2Error_report(r);
    const char *p = path != nullptr ? path : "";
    if (strlen(p) < (size_t)size) snprintf(buffer, (size_t)size, "%s", p);
    const char *slash = strrchr(buffer, '/');
    entry->nameOffset = slash != nullptr ? (int32_t)(slash - buffer + 1) : 0;
    Pal_Mem_free(entry->displayName);
    entry->displayName = copyOf(read && name != nullptr ? name : "");
    // The resource id with every ":" written "%3A".
    if (resource != nullptr) {
      size_t colons = 0;
      for (const char *q = resource; *q != 0; q++) colons += *q == ':';
      char *id = (char *)Pal_Mem_malloc(strlen(resource) + 2 * colons + 1);
      if (id != nullptr) {
        char *w = id;
        for (const char *q = resource; *q != 0; q++) {
          if (*q == ':') {
            memcpy(w, "%3A", 3);
            w += 3;
          } else {
            *w++ = *q;
          }
        }
        *w = 0;
        Pal_Mem_free(entry->extra);
        entry->extra = id;
      }
    }
  }
  Pal_Mem_free(path);
  Pal_Mem_free(name);
  Pal_Mem_free(resource);
  return nullptr;
}

// Shows message with the service's dismissal; true when it is shown.
bool showMessage(VisualExplorer *x, const Service &s, int message) {
  if (x->messageFn != nullptr) return x->messageFn(x, message, s.dismissed, nullptr, x->messageContext) != 0;
  if (x->ui.error.fn != nullptr) {
    UE2Error *e = UE2Error_create(x->client, 0, message, "VisualExplorer cloud login", nullptr);
    x->ui.error.fn(x, e, x->ui.error.context);
    UE2Error_destroy(e);
  }
  return false;
}

void connectionChanged(VisualExplorer *x, int kind, int32_t reason, int32_t argument) {
  if (x == nullptr) return;
  Service s = serviceOf(x, kind);
  VisualExplorerCloud *c = s.cloud;
  if (c->suppress) {
    c->suppress = 0;
    return;
  }
  int message = 0;
  if (reason == 6) {
    c->state = VisualExplorer_Login_LoggingIn;
  } else if (reason == 8) {
    c->state = VisualExplorer_Login_Failed;
    message = 195;
  } else {
    c->state = VisualExplorer_Login_LoggedOut;
    setMirror(x, s, 0);
    message = 196;
  }
  if (argument >= 1 && argument <= 4) message = 196 + argument;
  if (message != 0 && showMessage(x, s, message)) return; // the root follows the dismissal
  s.gotoRoot(x);
}

void gotoService(VisualExplorer *x, int kind) {
  if (x == nullptr) return;
  if (x->ui.selectAnimation != nullptr) {
    UE2Animation_destroy(x->ui.selectAnimation);
    x->ui.selectAnimation = nullptr;
  }
  if (x->ui.cdAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(x->ui.cdAnimation));
    UE2Animation_destroy(x->ui.cdAnimation);
    x->ui.cdAnimation = nullptr;
  }
  x->pendingSelection = -1;
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  char *root = VisualExplorer_Cloud_root(x, kind);
  UE2Error *e = root != nullptr ? VisualExplorer_cd(x, 1, root, nullptr) : UE2Error_createOutOfMemory(x->client);
  if (e != nullptr) {
    UE2Error_destroy(e);
    UE2Error_report(VisualExplorer_cd(x, 1, "file://home/", nullptr));
  }
  Pal_Mem_free(root);
  UE2Error_report(UE2Application_resumeRedraw(x->application));
}

UE2Error *info(VisualExplorer *x, int kind) {
  if (x == nullptr) return nullptr;
  Service s = serviceOf(x, kind);
  if (s.cloud->state != VisualExplorer_Login_LoggedIn || x->dialog != nullptr) return nullptr;
  UE2Error *e = VisualExplorer_Dialogs_dialogCreate(x, x->ui.resourceFile, VisualExplorer_Dialog_Account,
                                                    unlinkCommand, nullptr);
  if (e == nullptr) e = VisualExplorer_Dialogs_showDialog(x);
  return e;
}

UE2Error *getInfo(VisualExplorer *x, int kind, char **displayName, char **email, char **country, char **quota,
                  char **normal, char **shared, char **usage) {
  char **outputs[] = {displayName, email, country, quota, normal, shared, usage};
  for (char **p : outputs)
    if (p != nullptr) *p = nullptr;
  if (x == nullptr) return nullptr;
  Service s = serviceOf(x, kind);
  if (s.cloud->connection == nullptr) return nullptr;
  UE2MetaData *m = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = UE2Connection_getDatabaseMetadata(s.cloud->connection, &m);
  if (e == nullptr) e = UE2MetaData_getTables(m, nullptr, nullptr, s.row, &r);
  if (e == nullptr) e = UE2ResultSet_first(r);
  if (e == nullptr && displayName != nullptr) e = column(r, "displayName", displayName);
  if (e == nullptr && email != nullptr) e = column(r, "email", email);
  if (e == nullptr && country != nullptr) e = column(r, "country", country);
  int64_t q = 0, n = 0, sh = 0;
  if (e == nullptr) e = UE2ResultSet_getLongByName(r, "quotaQuota", &q);
  if (e == nullptr) e = UE2ResultSet_getLongByName(r, "quotaNormal", &n);
  if (e == nullptr) e = UE2ResultSet_getLongByName(r, "quotaShared", &sh);
  if (e == nullptr) {
    uint64_t uq = q < 0 ? 0 : (uint64_t)q, un = n < 0 ? 0 : (uint64_t)n, us = sh < 0 ? 0 : (uint64_t)sh;
    char text[24];
    if (quota != nullptr) {
      FilePath_formatFileSize64(text, sizeof text, uq);
      *quota = copyOf(text);
    }
    if (normal != nullptr) {
      FilePath_formatFileSize64(text, sizeof text, un);
      *normal = copyOf(text);
    }
    if (shared != nullptr) {
      FilePath_formatFileSize64(text, sizeof text, us);
      *shared = copyOf(text);
    }
    if (usage != nullptr) {
      uint64_t used = un + us < un ? UINT64_MAX : un + us;
      char line[64];
      VisualExplorer_Cloud_usageText(used, uq, line, sizeof line);
      *usage = copyOf(line);
    }
  }
  UE2Error_destroy(e);
  UE2ResultSet_destroy(r);
  UE2MetaData_destroy(m);
  return nullptr;
}

void finalise(VisualExplorer *x, int kind) {
  if (x == nullptr) return;
  VisualExplorer_Dialogs_dialogDestroy(x);
  Service s = serviceOf(x, kind);
  dropSource(s.cloud);
  forget(&s.cloud->user);
  forget(&s.cloud->password);
}

} // namespace

/* ---- shared ---- */

char *VisualExplorer_Cloud_root(VisualExplorer *x, int service) {
  return service == VisualExplorer_Cloud_Storage ? VisualExplorer_dropboxRoot(x) : VisualExplorer_googleDocsRoot(x);
}

char *VisualExplorer_Cloud_tokenString(VisualExplorer *x, int service, const char *authority, const char *email,
                                       const char *token, const char *secret) {
  char *a = escaped(authority), *m = escaped(email), *p = escaped(kPlaceholder), *t = escaped(token),
       *s = escaped(secret);
  char *out = nullptr;
  if (a != nullptr && m != nullptr && p != nullptr && t != nullptr && s != nullptr) {
    if (service == VisualExplorer_Cloud_Storage)
      out = format("cloudServer=%s&cloudUser=%s&cloudPass=%s&accessToken=%s&accessSecret=%s", a, m, p, t, s);
    else
      out = format("cloudServer=%s&accountServer=%s&cloudUser=%s&cloudPass=%s&accessToken=%s&accessToken2=%s"
                   "&cloudAuth=none",
                   a, a, m, p, t, s);
  }
  (void)x;
  char *all[] = {a, m, p, t, s};
  for (char *&v : all) forget(&v);
  return out;
}

char *VisualExplorer_Cloud_userString(VisualExplorer *x, int service, const char *authority, const char *user,
                                      const char *password) {
  char *host = nullptr;
  if (!UE2String_isValid(authority)) {
    host = FilePath_serviceHost(engineOf(x), service == VisualExplorer_Cloud_Storage ? FilePath_Host_StorageApi
                                                                                     : FilePath_Host_Documents);
    if (host == nullptr) return nullptr;
    authority = host;
  }
  char *a = escaped(authority), *u = escaped(user), *p = escaped(password);
  char *out = nullptr;
  if (service == VisualExplorer_Cloud_Storage) {
    if (a != nullptr && u != nullptr && p != nullptr) out = format("cloudServer=%s&cloudUser=%s&cloudPass=%s", a, u, p);
  } else {
    char *redirect = setting(x, "Cloud_documentsRedirectUrl", "https://kelda.invalid/cloud/linked");
    char *id = setting(x, "Cloud_documentsClientId", "0b8e2d7a91f0e6b3d5a8c1e7f2b9d0a6");
    char *secret = setting(x, "Cloud_documentsClientSecret", "7e1d9b0a3f6c8e2d5b7a9f1c0e3d6b8a");
    char *r = escaped(redirect), *i = escaped(id), *s = escaped(secret);
    if (a != nullptr && u != nullptr && p != nullptr && r != nullptr && i != nullptr && s != nullptr)
      out = format("cloudServer=%s&accountServer=%s&cloudUser=%s&cloudPass=%s&cloudAuth=obtain&redirectUrl=%s"
                   "&clientId=%s&clientSecret=%s",
                   a, a, u, p, r, i, s);
    char *all[] = {redirect, id, r, i};
    for (char *v : all) Pal_Mem_free(v);
    forget(&secret);
    forget(&s);
  }
  Pal_Mem_free(host);
  Pal_Mem_free(a);
  Pal_Mem_free(u);
  forget(&p);
  return out;
}

char *VisualExplorer_Cloud_listingQuery(VisualExplorer *x, int service, const char *folder) {
  char *root = VisualExplorer_Cloud_root(x, service);
  if (root == nullptr) return nullptr;
  const char *rest = nullptr;
  if (folder == nullptr || !FilePath_isParent(folder, root, &rest) || rest == nullptr) rest = "";
  Pal_Mem_free(root);
  const char *lead = rest[0] == '/' ? "" : "/";
  char *out = nullptr;
  if (service == VisualExplorer_Cloud_Storage) {
    char *path = format("%s%s", lead, rest);
    char *encoded = path != nullptr ? FilePath_percentEncode(path, 0) : nullptr;
    if (path != nullptr) out = format("SELECT * FROM dropbox WHERE path='%s'", encoded != nullptr ? encoded : path);
    Pal_Mem_free(path);
    Pal_Mem_free(encoded);
    // The raw path is used only when encoding failed; a quote in it must
    // not end the text.
    if (out != nullptr && encoded == nullptr && strchr(rest, '\'') != nullptr) {
      Pal_Mem_free(out);
      out = nullptr;
    }
    return out;
  }
  size_t quotes = 0;
  for (const char *p = rest; *p != 0; p++) quotes += *p == '\'';
  size_t n = strlen(rest) + quotes + 2;
  char *path = (char *)Pal_Mem_malloc(n);
  if (path == nullptr) return nullptr;
  char *w = path;
  if (*lead != 0) *w++ = '/';
  for (const char *p = rest; *p != 0; p++) {
    *w++ = *p;
    if (*p == '\'') *w++ = '\'';
  }
  *w = 0;
  out = format("SELECT * FROM GoogleDocs WHERE path='%s'", path);
  Pal_Mem_free(path);
  return out;
}

void VisualExplorer_Cloud_usageText(uint64_t used, uint64_t quota, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  char u[24], q[24];
  FilePath_formatFileSize64(u, sizeof u, used);
  FilePath_formatFileSize64(q, sizeof q, quota);
  if (quota > 0)
    snprintf(buffer, size, "%s / %s (%llu%%)", u, q,
             (unsigned long long)((unsigned __int128)used * 100 / quota)); // exact for any size
  else
    snprintf(buffer, size, "%s / %s", u, q);
}

char *VisualExplorer_Cloud_documentsUser(VisualExplorer *x, const char *user) {
  if (user == nullptr) return nullptr;
  if (UE2String_isValidEmail(user) || strchr(user, '@') != nullptr) return copyOf(user);
  char *domain = setting(x, "Cloud_documentsMailDomain", "gmail.com");
  char *out = domain != nullptr ? format("%s@%s", user, domain) : nullptr;
  Pal_Mem_free(domain);
  return out;
}

UE2Error *VisualExplorer_setMessageHandler(VisualExplorer *x, VisualExplorer_MessageFn fn, void *context) {
  if (x == nullptr)
    return VisualExplorer_error(nullptr, UE2Error_BadArgument, "VisualExplorer_setMessageHandler invalid params");
  x->messageFn = fn;
  x->messageContext = context;
  return nullptr;
}

void gotoDropBox(VisualExplorer *x) { gotoService(x, VisualExplorer_Cloud_Storage); }
void gotoGoogleDocs(VisualExplorer *x) { gotoService(x, VisualExplorer_Cloud_Documents); }

void dropboxErrorDismissedFn(VisualExplorer *x, void *, ExplorerHost *) { gotoDropBox(x); }
void googleErrorDismissedFn(VisualExplorer *x, void *, ExplorerHost *) { gotoGoogleDocs(x); }

void VisualExplorer_Dropbox_ConnectionHandler(UE2Application *, void *, int32_t reason, int32_t argument, int32_t,
                                              int32_t, void *explorer) {
  connectionChanged((VisualExplorer *)explorer, VisualExplorer_Cloud_Storage, reason, argument);
}

void VisualExplorer_Google_ConnectionHandler(UE2Application *, void *, int32_t reason, int32_t argument, int32_t,
                                             int32_t, void *explorer) {
  connectionChanged((VisualExplorer *)explorer, VisualExplorer_Cloud_Documents, reason, argument);
}

void linkCommand(VisualExplorer *x, void *argument) {
  if (x == nullptr) return;
  int kind = (x->mode & VisualExplorer_Mode_GoogleDocs) != 0 ? VisualExplorer_Cloud_Documents
                                                              : VisualExplorer_Cloud_Storage;
  Service s = serviceOf(x, kind);
  VisualExplorerLinkRecord *r = (VisualExplorerLinkRecord *)argument;
  forget(&s.cloud->user);
  forget(&s.cloud->password);
  if (r != nullptr) {
    // The record keeps none of them.
    s.cloud->user = r->user;
    s.cloud->password = r->password;
    r->user = r->password = nullptr;
  }
  if (kind == VisualExplorer_Cloud_Documents && s.cloud->user != nullptr) {
    char *user = VisualExplorer_Cloud_documentsUser(x, s.cloud->user);
    if (user == nullptr) {
      if (x->ui.error.fn != nullptr) {
        UE2Error *e = UE2Error_createOutOfMemory(x->client);
        x->ui.error.fn(x, e, x->ui.error.context);
        UE2Error_destroy(e);
      }
      return;
    }
    forget(&s.cloud->user);
    s.cloud->user = user;
  }
  VisualExplorer_showBusy(x);
  s.cloud->state = VisualExplorer_Login_LoggingIn;
  s.gotoRoot(x);
}

UE2Error *VisualExplorer_Cloud_unlink(VisualExplorer *x, int service) {
  if (x == nullptr) return VisualExplorer_error(nullptr, UE2Error_BadArgument, "unlinkCommand invalid params");
  Service s = serviceOf(x, service);
  char *sql = format("UPDATE Cloud SET token=NULL, secret=NULL WHERE name='%s';", s.row);
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  UE2Error *e = sql != nullptr ? settings(x, sql, nullptr, nullptr, &ds, &c) : UE2Error_createOutOfMemory(x->client);
  Pal_Mem_free(sql);
  UE2Connection_destroy(c);
  UE2DataSource_destroy(ds);
  if (e == nullptr && SecretStore_erase(engineOf(x), s.row) != 0)
    e = VisualExplorer_error(x, UE2Error_BadArgument, "the stored token could not be forgotten");
  // A token that could not be forgotten stays in use: the state stands.
  if (e != nullptr) return e;
  dropSource(s.cloud);
  s.cloud->state = VisualExplorer_Login_LoggedOut;
  setMirror(x, s, 0);
  s.gotoRoot(x);
  return nullptr;
}

void unlinkCommand(VisualExplorer *x, void *) {
  if (x == nullptr) return;
  int kind = (x->mode & VisualExplorer_Mode_GoogleDocs) != 0 ? VisualExplorer_Cloud_Documents
                                                              : VisualExplorer_Cloud_Storage;
  UE2Error *e = VisualExplorer_Cloud_unlink(x, kind);
  if (e != nullptr && x->ui.error.fn != nullptr) x->ui.error.fn(x, e, x->ui.error.context);
  UE2Error_destroy(e);
}

/* ---- the cloud-storage service ---- */

int VisualExplorer_Dropbox_count(VisualExplorer *x, int) { return x != nullptr ? storageCount(x) : 0; }

UE2Error *VisualExplorer_Dropbox_details(VisualExplorer *x, int, int index, char *buffer, int size,
                                         VisualExplorerEntryInfo *entry) {
  return details(x, VisualExplorer_Cloud_Storage, index, buffer, size, entry);
}

UE2Error *VisualExplorer_Dropbox_getFileToLoad(VisualExplorer *x, VisualExplorerEntryInfo *entry, char **url) {
  if (entry == nullptr || url == nullptr)
    return VisualExplorer_error(x, UE2Error_BadArgument, "VisualExplorer_Dropbox_getFileToLoad invalid params");
  if (*url != nullptr || entry->path == nullptr) return nullptr;
  char *root = VisualExplorer_dropboxRoot(x);
  char *content = VisualExplorer_dropboxContentRoot(x);
  UE2Error *e = nullptr;
  size_t n = root != nullptr ? strlen(root) : 0;
  if (root == nullptr || content == nullptr) {
    e = UE2Error_createOutOfMemory(x != nullptr ? x->client : nullptr);
  } else if (strncmp(entry->path, root, n) == 0) {
    const char *rest = entry->path + n;
    char *encoded = FilePath_percentEncode(rest, 0);
    *url = format("%s%s", content, encoded != nullptr ? encoded : rest);
    Pal_Mem_free(encoded);
    if (*url == nullptr) e = UE2Error_createOutOfMemory(x != nullptr ? x->client : nullptr);
  }
  Pal_Mem_free(root);
  Pal_Mem_free(content);
  return e;
}

UE2Error *VisualExplorer_Dropbox_info(VisualExplorer *x) { return info(x, VisualExplorer_Cloud_Storage); }

UE2Error *VisualExplorer_DropBox_getInfo(VisualExplorer *x, char **displayName, char **email, char **country,
                                         char **quota, char **normal, char **shared, char **usage) {
  return getInfo(x, VisualExplorer_Cloud_Storage, displayName, email, country, quota, normal, shared, usage);
}

void VisualExplorer_Dropbox_setLoginStatus(VisualExplorer *x, int status) {
  if (x != nullptr) x->dropbox.state = status;
}

void VisualExplorer_Dropbox_finalise(VisualExplorer *x) { finalise(x, VisualExplorer_Cloud_Storage); }

/* ---- the online-documents service ---- */

int VisualExplorer_GoogleDocs_count(VisualExplorer *x, int) { return x != nullptr ? documentsCount(x) : 0; }

UE2Error *VisualExplorer_GoogleDocs_details(VisualExplorer *x, int, int index, char *buffer, int size,
                                            VisualExplorerEntryInfo *entry) {
  return details(x, VisualExplorer_Cloud_Documents, index, buffer, size, entry);
}

UE2Error *VisualExplorer_GoogleDocs_getFileToLoad(VisualExplorer *x, VisualExplorerEntryInfo *entry, char **url) {
  if (entry == nullptr || url == nullptr)
    return VisualExplorer_error(x, UE2Error_BadArgument, "VisualExplorer_GoogleDocs_getFileToLoad invalid params");
  if (*url != nullptr || entry->path == nullptr || entry->extra == nullptr) return nullptr;
  *url = FilePath_googleDocsStandardPathOn(engineOf(x), entry->path, entry->extra,
                                           entry->displayName != nullptr ? entry->displayName : "", entry->extra);
  return nullptr;
}

UE2Error *VisualExplorer_GoogleDocs_info(VisualExplorer *x) { return info(x, VisualExplorer_Cloud_Documents); }

UE2Error *VisualExplorer_GoogleDocs_getInfo(VisualExplorer *x, char **displayName, char **email, char **country,
                                            char **quota, char **normal, char **shared, char **usage) {
  return getInfo(x, VisualExplorer_Cloud_Documents, displayName, email, country, quota, normal, shared, usage);
}

void VisualExplorer_GoogleDocs_setLoginStatus(VisualExplorer *x, int status) {
  if (x != nullptr) x->googleDocs.state = status;
}

void VisualExplorer_GoogleDocs_finalise(VisualExplorer *x) { finalise(x, VisualExplorer_Cloud_Documents); }

int VisualExplorer_GoogleDocs_canSaveAs(VisualExplorer *, const char *url) {
  if (url == nullptr) return 1;
  uint32_t type = FilePath_fileType(url, nullptr, nullptr);
  return type == 33 || type == 48 || type == 45 || type == 46 ? 0 : 1;
}

int VisualExplorer_GoogleDocs_canSave(VisualExplorer *, const char *url) {
  if (url == nullptr) return 1;
  uint32_t type = FilePath_fileType(url, nullptr, nullptr);
  return type == 26 || type == 48 || type == 45 || type == 46 ? 0 : 1;
}

UE2Error *VisualExplorer_GoogleDocs_substituteSaveFile(VisualExplorer *x, const char *url, char **out) {
  if (url == nullptr || out == nullptr) return nullptr;
  const char *at = strstr(url, "&resourceId=");
  const char *host = strncmp(url, "https://", 8) == 0 ? url + 8 : strncmp(url, "http://", 7) == 0 ? url + 7 : nullptr;
  if (at == nullptr || host == nullptr) return nullptr;
  char *fallback = FilePath_serviceHost(engineOf(x), FilePath_Host_Documents);
  char *download = setting(x, "Cloud_documentsDownloadHost", fallback != nullptr ? fallback : "");
  Pal_Mem_free(fallback);
  size_t n = download != nullptr ? strlen(download) : 0;
  bool ours = n > 0 && strncmp(host, download, n) == 0 && (host[n] == '/' || host[n] == '?' || host[n] == 0);
  Pal_Mem_free(download);
  if (!ours) return nullptr;
  char *root = VisualExplorer_googleDocsRoot(x);
  if (root == nullptr) return UE2Error_createOutOfMemory(x != nullptr ? x->client : nullptr);
  *out = format("%sdummy?x=x%s", root, at);
  Pal_Mem_free(root);
  return *out != nullptr ? nullptr : UE2Error_createOutOfMemory(x != nullptr ? x->client : nullptr);
}

UE2Error *VisualExplorer_GoogleDocs_updateDisplayName(VisualExplorer *, const char *url, char **name) {
  if (url == nullptr || name == nullptr) return nullptr;
  const char *slash = strrchr(url, '/');
  char *decoded = FilePath_percentUnencode(slash != nullptr ? slash + 1 : url);
  if (decoded == nullptr) return nullptr;
  Pal_Mem_free(*name);
  *name = decoded;
  return nullptr;
}

const char *VisualExplorer_GoogleDocs_getExt(VisualExplorer *, VisualExplorerEntryInfo *entry) {
  if (entry == nullptr || entry->extra == nullptr) return nullptr;
  static const struct {
    const char *kind, *ext;
  } kKinds[] = {{"document", ".doc"}, {"spreadsheet", ".xls"}, {"presentation", ".ppt"}, {"pdf", ".pdf"},
                {"drawing", ".png"}};
  for (const auto &k : kKinds)
    if (strncmp(entry->extra, k.kind, strlen(k.kind)) == 0) return k.ext;
  return nullptr;
}
