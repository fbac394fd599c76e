// The cloud folder driver's connections: parameters, the choice of
// service, sign-in with stored tokens or a password, and the token store.
#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/dataproviders/drivers/secret_store.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/fs_network.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/dropbox.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/error.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

typedef DataProvider_Connection Conn;

namespace {

const char *connectionType(DataProvider_Base *) { return "CloudConnection"; }

Cloud_ConnectionData *connData(Conn *c) { return c != nullptr ? (Cloud_ConnectionData *)c->driver : nullptr; }
Kelda_Context *engineOf(DataProvider_Base *o) {
  return o != nullptr && o->context != nullptr ? o->context->engine : nullptr;
}
const char *value(Conn *c, const char *name) { return DataProvider_Base_Internal_getValue(&c->base, name); }
bool nonEmpty(const char *s) { return s != nullptr && s[0] != 0; }

// A setting's 8-bit value, or a copy of the default.
char *setting(Kelda_Context *engine, const char *name, const char *def) {
  char *out = nullptr;
  if (engine != nullptr && engine->properties != nullptr) {
    uint16_t *v = Pal_Properties_getString(engine, engine->properties, name, nullptr);
    if (v != nullptr && v[0] != 0) Error_signalOomIfOom(Uconv_fromUnicode(v, &out, 1, engine));
    Pal_Mem_free(v);
  }
  return out != nullptr ? out : Ustring_strdup(def);
}

// Removes the "dropbox://" prefix and one trailing "/" of a property.
int stripServer(DataProvider_Base *connection, const char *name) {
  const char *v = DataProvider_Base_Internal_getValue(connection, name);
  if (v == nullptr || Pal_strncmp(v, "dropbox://", 10) != 0) return 0;
  char *bare = Ustring_strdup(v + 10);
  if (bare == nullptr) return Error_OutOfMemory;
  size_t n = Pal_strlen(bare);
  if (n > 0 && bare[n - 1] == '/') bare[n - 1] = 0;
  int err = DataProvider_Base_Internal_setValue(connection, name, bare);
  Pal_Mem_free(bare);
  return err;
}

// Fires the sign-in's outcome on the data source under the component lock.
int fireOutcome(Conn *c, int code, int failed) {
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_DataChanged;
  e.reason = 6 + failed;
  e.argument = code;
  e.row = 0;
  e.column = 0;
  return c->dataSource != nullptr ? DataProvider_Events_fireEvent(&c->dataSource->base, &e) : 0;
}

bool hasListener(Conn *c) {
  if (c->dataSource == nullptr) return false;
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_DataChanged;
  return DataProvider_Events_handlesEvent(&c->dataSource->base, &e) != 0;
}

void markOutcome(Conn *c, int failed) {
  Cloud_ConnectionData *d = connData(c);
  if (d == nullptr) return;
  if (failed == 0) d->signedIn = 1;
  else d->refused = 1;
}

// Appends value form-encoded (letters, digits and "-._*" stay; a space
// becomes "+"; every other byte "%XX").
int appendEncoded(String_Buffer *b, const char *v) {
  static const char Hex[] = "0123456789ABCDEF";
  for (const unsigned char *p = (const unsigned char *)(v != nullptr ? v : ""); *p != 0; p++) {
    char out[4] = {0, 0, 0, 0}; // terminated: the buffer reads its text as a string
    int n = 1;
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
        *p == '.' || *p == '_' || *p == '*')
      out[0] = (char)*p;
    else if (*p == ' ')
      out[0] = '+';
    else {
      out[0] = '%';
      out[1] = Hex[*p >> 4];
      out[2] = Hex[*p & 15];
      n = 3;
    }
    out[n] = 0;
    if (String_Buffer_append(out, n, b) != 0) return Error_OutOfMemory;
  }
  return 0;
}

// The token text after "Auth=" up to the line's end, or null.
char *authToken(const char *reply) {
  const char *at = reply != nullptr ? strstr(reply, "Auth=") : nullptr;
  if (at == nullptr) return nullptr;
  at += 5;
  size_t n = strcspn(at, "\r\n");
  return Ustring_strndup(at, n);
}

int failureCode(const char *reply) {
  if (reply == nullptr) return 0;
  if (strstr(reply, "BadAuthentication") != nullptr) return 1;
  static const char *const Account[] = {"NotVerified", "TermsNotAgreed", "AccountDeleted", "AccountDisabled",
                                        "ServiceDisabled"};
  for (const char *w : Account)
    if (strstr(reply, w) != nullptr) return 2;
  if (strstr(reply, "ServiceUnavailable") != nullptr) return 3;
  return 0;
}

char *join3(const char *a, const char *b, const char *c) {
  size_t na = Pal_strlen(a), nb = Pal_strlen(b), nc = Pal_strlen(c);
  char *out = (char *)Pal_Mem_malloc(na + nb + nc + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, a, na);
  memcpy(out + na, b, nb);
  memcpy(out + na + nb, c, nc + 1);
  return out;
}

void Cloud_Connection_googleCompleted(Cloud_Completion *completion, const char *token, int code, int failed);

// The component lock, through the hooks the component layer fills (no lock
// while it is absent).
void lockComponents(Kelda_Context *engine) {
  if (engine != nullptr && engine->compLockHooks != nullptr) engine->compLockHooks->lock(engine);
}
void unlockComponents(Kelda_Context *engine) {
  if (engine != nullptr && engine->compLockHooks != nullptr) engine->compLockHooks->unlock(engine);
}

} // namespace

/* ---- connections ---------------------------------------------------------------------------- */

void Cloud_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Connection_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = Cloud_Connection_Internal_destroy;
  t->base.init = Cloud_Connection_Internal_init;
  t->prepareStatement = Cloud_Connection_Internal_prepareStatement;
  t->getDatabaseMetadata = Cloud_Connection_Internal_getDatabaseMetadata;
  t->begin = Cloud_Connection_Internal_begin;
  t->commit = Cloud_Connection_Internal_commit;
  t->rollback = Cloud_Connection_Internal_rollback;
}

int Cloud_Connection_Internal_init(DataProvider_Base *) { return 0; }
int Cloud_Connection_Internal_begin(Conn *) { return DataProvider_Err_NotSupported; }
int Cloud_Connection_Internal_commit(Conn *) { return DataProvider_Err_NotSupported; }
int Cloud_Connection_Internal_rollback(Conn *) { return DataProvider_Err_NotSupported; }

int parseCloudParams(DataProvider_Base *connection, const char *parameters, ...) {
  Kelda_Context *engine = engineOf(connection);
  char *api = FilePath_serviceHost(engine, FilePath_Host_StorageApi);
  char *content = FilePath_serviceHost(engine, FilePath_Host_StorageContent);
  int err = api != nullptr && content != nullptr ? 0 : Error_OutOfMemory;
  if (err == 0)
    err = DataProvider_Base_Internal_parseParams(connection, parameters, "accountServer", api, "contentServer", content,
                                                 "cloudAuth", "oauth", "cloudPort", "80", (const char *)nullptr);
  Pal_Mem_free(api);
  Pal_Mem_free(content);
  if (err == 0) err = stripServer(connection, "accountServer");
  if (err == 0) err = stripServer(connection, "contentServer");
  Cloud_ConnectionData *d = connData((Conn *)connection);
  if (d != nullptr)
    d->credentialsMissing = DataProvider_Base_Internal_getValue(connection, "cloudUser") == nullptr ||
                            DataProvider_Base_Internal_getValue(connection, "cloudPass") == nullptr;
  return err;
}

int Cloud_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters, Conn *connection) {
  if (connection == nullptr) return Error_BadArgument;
  DataProviderContext *context = connection->base.context;
  int err = DataProvider_Base_Class_setVtable(&connection->base, context,
                                              (int)DataProvider_Class_DriverConnection + DataProvider_Driver_Cloud, 9,
                                              Cloud_Connection_Class_initVtable);
  if (err != 0) return err;
  DataProvider_Base kept = connection->base;
  DataProvider_Connection_Internal_create(context, connection);
  ReadOnly_keepCounts(&connection->base, &kept);
  connection->dataSource = dataSource;
  Cloud_ConnectionData *d = (Cloud_ConnectionData *)Pal_Mem_calloc(1, sizeof *d);
  connection->driver = d;
  if (d == nullptr) return Error_OutOfMemory;
  if (dataSource != nullptr)
    err = DataProvider_Base_Internal_copyParams(&connection->base, &dataSource->base, parseCloudParams, "databasePath",
                                                "contentServer", "windowsize", "query", (const char *)nullptr);
  if (err == 0) err = parseCloudParams(&connection->base, parameters);
  if (err != 0 || d->credentialsMissing) {
    if (err != 0) Cloud_Connection_Internal_destroy(&connection->base);
    return err;
  }
  Kelda_Context *engine = engineOf(&connection->base);
  char *api = FilePath_serviceHost(engine, FilePath_Host_StorageApi);
  char *documents = FilePath_serviceHost(engine, FilePath_Host_Documents);
  const char *account = value(connection, "accountServer");
  if (api == nullptr || documents == nullptr) err = Error_OutOfMemory;
  else if (account != nullptr && Pal_strcmp(account, api) == 0) err = Cloud_Connection_Dropbox_Open(connection, d);
  else if (account != nullptr && Pal_strcmp(account, documents) == 0)
    err = Cloud_Connection_Google_Open(connection, d, "writely");
  Pal_Mem_free(api);
  Pal_Mem_free(documents);
  if (err != 0 && err != Cloud_Err_SignInPending) Cloud_Connection_Internal_destroy(&connection->base);
  return err;
}

int Cloud_Connection_Internal_prepareStatement(Conn *connection, const char *sql, DataProvider_Statement *statement) {
  Cloud_ConnectionData *d = connData(connection);
  if (d == nullptr || d->credentialsMissing || !d->signedIn) return Cloud_Err_Unusable;
  return Cloud_Statement_Internal_create(connection->base.context, connection, sql, statement);
}

int Cloud_Connection_Internal_getDatabaseMetadata(Conn *connection, DataProvider_MetaData *metadata) {
  return Cloud_MetaData_Internal_create(connection->base.context, connection, metadata);
}

void Cloud_Connection_Internal_destroy(DataProvider_Base *object) {
  Conn *c = (Conn *)object;
  Cloud_ConnectionData *d = connData(c);
  if (d != nullptr) {
    if (d->service == Cloud_Service_Storage) Cloud_Connection_Dropbox_destroy(c);
    else if (d->service == Cloud_Service_Documents) Cloud_Connection_GoogleDocs_destroy(c);
    Pal_Mem_free(d);
    c->driver = nullptr;
  }
  DataProvider_Connection_Internal_destroy(object);
}

/* ---- the cloud-storage service --------------------------------------------------------------- */

int Cloud_Connection_Dropbox_Open(Conn *connection, Cloud_ConnectionData *d) {
  if (d->serviceData == nullptr && (d->serviceData = Pal_Mem_calloc(1, sizeof(Cloud_DropboxData))) == nullptr)
    return Error_OutOfMemory;
  d->service = Cloud_Service_Storage;
  Cloud_DropboxData *s = (Cloud_DropboxData *)d->serviceData;
  Kelda_Context *engine = engineOf(&connection->base);
  const char *token = value(connection, "accessToken");
  const char *secret = value(connection, "accessSecret");
  int err = s->dropbox != nullptr ? 0 : Dropbox_create(engine, &s->dropbox);
  if (err != 0) return err;
  // The application's credentials at the service are settings.
  char *key = setting(engine, "Cloud_storageConsumerKey", "gd8rk3ye6vbt0qa");
  char *consumerSecret = setting(engine, "Cloud_storageConsumerSecret", "p7tq2xv9mwk4rja");
  DropboxConfig *config = nullptr;
  // A host setting may carry its port ("host:port"): the configuration
  // takes them apart.
  char *server = Ustring_strdup(value(connection, "accountServer"));
  char *content = Ustring_strdup(value(connection, "contentServer"));
  const char *port = value(connection, "cloudPort");
  char *colon = server != nullptr ? Pal_strrchr(server, ':') : nullptr;
  if (colon != nullptr && colon[1] >= '0' && colon[1] <= '9') {
    *colon = 0;
    port = colon + 1;
  }
  char *contentColon = content != nullptr ? Pal_strrchr(content, ':') : nullptr;
  if (contentColon != nullptr && contentColon[1] >= '0' && contentColon[1] <= '9') *contentColon = 0;
  if (key == nullptr || consumerSecret == nullptr || server == nullptr || content == nullptr) err = Error_OutOfMemory;
  else err = DropboxConfig_create(s->dropbox, key, consumerSecret, server, content, port, token, secret, &config);
  Pal_Mem_free(key);
  Pal_Mem_free(consumerSecret);
  Pal_Mem_free(server);
  Pal_Mem_free(content);
  if (err != 0) return err;
  const char *user = value(connection, "cloudUser");
  const char *password = value(connection, "cloudPass");
  if (nonEmpty(token) && nonEmpty(secret)) {
    err = Dropbox_authenticateToken(s->dropbox, token, secret, config);
    if (err == 0) d->signedIn = 1;
  } else if (!nonEmpty(user) || !nonEmpty(password)) {
    err = Cloud_Err_NoCredentials;
  } else if (hasListener(connection)) {
    Cloud_AuthPending *p = (Cloud_AuthPending *)Pal_Mem_calloc(1, sizeof *p);
    if (p == nullptr) {
      err = Error_OutOfMemory;
    } else {
      p->config = config;
      p->connection = connection;
      s->pending = p;
      err = Dropbox_authenticate(s->dropbox, config, user, password, Cloud_Connection_completedCallback, p);
      if (err != 0) {
        s->pending = nullptr;
        Pal_Mem_free(p);
        // A sign-in that could not start leaves the configuration here.
        if (s->dropbox->config == config) s->dropbox->config = nullptr;
      } else {
        config = nullptr; // the Dropbox object's now
        err = Cloud_Err_SignInPending;
      }
    }
  } else {
    err = Dropbox_authenticate(s->dropbox, config, user, password, nullptr, nullptr);
    if (err == 0 && config->state == 1) {
      StringMap *map = DropboxConfig_toMap(config);
      err = map != nullptr ? Cloud_Connection_writeAccessTokenAndSecretFromMap(connection, map) : Error_OutOfMemory;
      StringMap_destroy(&map);
      if (err == 0) d->signedIn = 1;
    }
  }
  DropboxConfig_destroy(&config);
  return err;
}

void Cloud_Connection_completedCallback(void *pending, int code, int failed) {
  Cloud_AuthPending *p = (Cloud_AuthPending *)pending;
  if (p == nullptr) return;
  Conn *c = p->connection;
  Kelda_Context *engine = engineOf(&c->base);
  // The component lock (recursive) first, then the settings database: the
  // data-provider calls of the store run under it as every other one does.
  lockComponents(engine);
  if (failed == 0 && p->config != nullptr) {
    StringMap *map = DropboxConfig_toMap(p->config);
    if (map == nullptr) Error_setIgnoreErrOom();
    else Error_signalOomIfOom(Cloud_Connection_writeAccessTokenAndSecretFromMap(c, map));
    StringMap_destroy(&map);
  }
  fireOutcome(c, code, failed);
  markOutcome(c, failed);
  Cloud_ConnectionData *d = connData(c);
  Cloud_DropboxData *s = d != nullptr ? (Cloud_DropboxData *)d->serviceData : nullptr;
  if (s != nullptr && s->pending == p) s->pending = nullptr;
  Pal_Mem_free(p);
  unlockComponents(engine);
}

void Cloud_Connection_Dropbox_destroy(Conn *connection) {
  Cloud_ConnectionData *d = connData(connection);
  Cloud_DropboxData *s = d != nullptr ? (Cloud_DropboxData *)d->serviceData : nullptr;
  if (s == nullptr) return;
  // The Dropbox object's pending sign-in goes with it: its callback never runs.
  Dropbox_destroy(&s->dropbox);
  Pal_Mem_free(s->pending);
  Pal_Mem_free(s);
  d->serviceData = nullptr;
}

/* ---- the online-documents service ------------------------------------------------------------ */

char *Cloud_googleLoginBody(const char *user, const char *password, const char *service, const char *loginToken,
                            const char *loginCaptcha) {
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = String_Buffer_append("accountType=HOSTED_OR_GOOGLE&Email=", -1, &b) != 0 ? Error_OutOfMemory : 0;
  if (err == 0) err = appendEncoded(&b, user);
  if (err == 0 && String_Buffer_append("&Passwd=", -1, &b) != 0) err = Error_OutOfMemory;
  if (err == 0) err = appendEncoded(&b, password);
  if (err == 0 && String_Buffer_append("&service=", -1, &b) != 0) err = Error_OutOfMemory;
  if (err == 0) err = appendEncoded(&b, service);
  if (err == 0 && String_Buffer_append("&source=Xkfcyi-Adk-7.1", -1, &b) != 0) err = Error_OutOfMemory;
  if (err == 0 && nonEmpty(loginToken)) {
    if (String_Buffer_append("&logintoken=", -1, &b) != 0) err = Error_OutOfMemory;
    if (err == 0) err = appendEncoded(&b, loginToken);
  }
  if (err == 0 && nonEmpty(loginCaptcha)) {
    if (String_Buffer_append("&logincaptcha=", -1, &b) != 0) err = Error_OutOfMemory;
    if (err == 0) err = appendEncoded(&b, loginCaptcha);
  }
  char *out = nullptr;
  if (err != 0 || String_Buffer_claim(&b, &out) != 0) out = nullptr;
  String_Buffer_free(&b);
  return out;
}

void destroyAsycData(Cloud_GoogleLogin **request) {
  if (request == nullptr || *request == nullptr) return;
  Cloud_GoogleLogin *r = *request;
  *request = nullptr;
  Pal_Mem_free(r->url);
  if (r->file != nullptr) Error_signalOomIfOom(File_close(r->file));
  String_Buffer_free(&r->reply);
  Pal_Mem_free(r);
}

int getGoogleToken(Conn *connection, Cloud_ConnectionData *d, const char *service, const char *user,
                   const char *password, const char *loginToken, const char *loginCaptcha, char **token) {
  *token = nullptr;
  Kelda_Context *engine = engineOf(&connection->base);
  Cloud_GoogleData *g = (Cloud_GoogleData *)d->serviceData;
  char *host = FilePath_serviceHost(engine, FilePath_Host_SignIn);
  char *text = host != nullptr ? join3("https://", host, "/accounts/ClientLogin") : nullptr;
  Pal_Mem_free(host);
  Url *url = text != nullptr ? Url_createFromUtf8(text) : nullptr;
  char *header = Ustring_strdup("Content-Type: application/x-www-form-urlencoded\r\n");
  char *body = Cloud_googleLoginBody(user, password, service, loginToken, loginCaptcha);
  if (url == nullptr || header == nullptr || body == nullptr) {
    Url_destroy(url);
    Pal_Mem_free(text);
    Pal_Mem_free(header);
    Pal_Mem_free(body);
    return Error_OutOfMemory;
  }
  Url_setMethod(url, 1);
  Url_setPostBuffer(url, nullptr, header, (unsigned char *)body, (uint32_t)Pal_strlen(body));
  int err = 0;
  bool documents = Pal_strcmp(service, "writely") == 0;
  if (hasListener(connection)) {
    Cloud_Completion *completion = (Cloud_Completion *)Pal_Mem_calloc(1, sizeof *completion);
    Cloud_GoogleLogin *r = (Cloud_GoogleLogin *)Pal_Mem_calloc(1, sizeof *r);
    if (completion == nullptr || r == nullptr) {
      Pal_Mem_free(completion);
      Pal_Mem_free(r);
      err = Error_OutOfMemory;
    } else {
      completion->connection = connection;
      (documents ? g->documentsCompletion : g->spreadsheetsCompletion) = completion;
      r->url = text;
      text = nullptr;
      r->completed = Cloud_Connection_googleCompleted;
      r->completion = completion;
      r->connection = connection;
      r->spreadsheets = documents ? 0 : 1;
      r->running = 1;
      String_Buffer_initialise(&r->reply);
      File_OpenRequest request;
      Fs_initialiseOpenData(url, (uint32_t)File_Mode_Read | (uint32_t)File_Request_Direct |
                                     (uint32_t)File_Request_NonBlocking, engine, &request);
      request.nonBlockCallback = GoogleDocs_asyncCallback;
      request.nonBlockData = r;
      request.fetchValue = 2;
      request.entryFlag = 1;
      request.eventBits = 31;
      Cloud_GoogleLogin **field = documents ? &g->documentsLogin : &g->spreadsheetsLogin;
      destroyAsycData(field);
      *field = r;
      err = File_openX(&r->file, &request);
      if (err != 0) {
        *field = nullptr;
        r->file = nullptr;
        destroyAsycData(&r);
        (documents ? g->documentsCompletion : g->spreadsheetsCompletion) = nullptr;
        Pal_Mem_free(completion);
      }
    }
  } else {
    char *reply = nullptr;
    err = RESTUtility_fetch(engine, url, &reply);
    *token = authToken(reply);
    Pal_Mem_free(reply);
  }
  Pal_Mem_free(text);
  Url_destroy(url);
  return err;
}

int GoogleDocs_asyncCallback(void *request, uint32_t kind, void *notification) {
  Cloud_GoogleLogin *r = (Cloud_GoogleLogin *)request;
  HttpFss_FetchEvent *record = (HttpFss_FetchEvent *)notification;
  if (r == nullptr) return 0;
  switch (kind) {
  case 1:
    String_Buffer_free(&r->reply);
    String_Buffer_initialise(&r->reply);
    return 1;
  case HttpFss_Event_Data:
    if (record != nullptr && record->data != nullptr && record->count > 0 &&
        RESTUtility_appendBytes(&r->reply, record->data, record->count) != 0)
      Error_setIgnoreErrOom();
    return 1;
  case HttpFss_Event_Complete: {
    char *reply = nullptr;
    if (r->reply.string != nullptr && String_Buffer_claim(&r->reply, &reply) != 0) Error_setIgnoreErrOom();
    char *token = authToken(reply);
    int code = token == nullptr ? failureCode(reply) : 0;
    r->running = 0;
    r->completed(r->completion, token, code, token != nullptr ? 0 : 1);
    Pal_Mem_free(reply);
    Pal_Mem_free(token);
    return 0;
  }
  case HttpFss_Event_Error: {
    String_Buffer_free(&r->reply);
    String_Buffer_initialise(&r->reply);
    int error = record != nullptr ? record->error : 0;
    r->running = 0;
    r->completed(r->completion, nullptr, 0, error == Tcp_Err_CreateConnection ? 2 : 1);
    return 0;
  }
  default:
    return 1;
  }
}

namespace {

void Cloud_Connection_googleCompleted(Cloud_Completion *completion, const char *token, int code, int failed) {
  if (completion == nullptr) return;
  Conn *c = completion->connection;
  Cloud_ConnectionData *d = connData(c);
  Cloud_GoogleData *g = d != nullptr ? (Cloud_GoogleData *)d->serviceData : nullptr;
  if (g == nullptr) return;
  bool documents = completion == g->documentsCompletion;
  Kelda_Context *engine = engineOf(&c->base);
  lockComponents(engine);
  if (token != nullptr) {
    char *host = FilePath_serviceHost(engine, FilePath_Host_Documents);
    int err = host != nullptr ? Cloud_Connection_writeAccessTokenAndSecret(
                                    c, "GoogleDocs", host, value(c, "cloudUser"), "", "", nullptr,
                                    value(c, "clientId"), documents ? token : nullptr, documents ? nullptr : token)
                              : Error_OutOfMemory;
    Error_signalOomIfOom(err);
    Pal_Mem_free(host);
  }
  // One event for the pair: when the other request has completed too.
  bool otherDone = documents ? g->spreadsheetsCompletion == nullptr : g->documentsCompletion == nullptr;
  if (otherDone && fireOutcome(c, code, failed) != 0)
    Debug_printf("Fired GoogleDocs Cloud Connection completed Data Change Callback\n");
  if (otherDone || failed == 0) markOutcome(c, failed);
  if (documents) g->documentsCompletion = nullptr;
  else g->spreadsheetsCompletion = nullptr;
  Pal_Mem_free(completion);
  unlockComponents(engine);
}

} // namespace

int Cloud_Connection_Google_Open(Conn *connection, Cloud_ConnectionData *d, const char *service) {
  if (d->serviceData == nullptr && (d->serviceData = Pal_Mem_calloc(1, sizeof(Cloud_GoogleData))) == nullptr)
    return Error_OutOfMemory;
  d->service = Cloud_Service_Documents;
  Cloud_GoogleData *g = (Cloud_GoogleData *)d->serviceData;
  Kelda_Context *engine = engineOf(&connection->base);
  const char *stored = value(connection, "accessToken");
  const char *stored2 = value(connection, "accessToken2");
  const char *user = value(connection, "cloudUser");
  const char *password = value(connection, "cloudPass");
  char *documentsToken = nullptr;
  int err = 0;
  if (stored2 != nullptr && g->spreadsheetsToken == nullptr && (g->spreadsheetsToken = Ustring_strdup(stored2)) == nullptr)
    return Error_OutOfMemory;
  if (!nonEmpty(stored)) {
    err = getGoogleToken(connection, d, service, user, password, value(connection, "loginToken"),
                         value(connection, "loginCaptcha"), &documentsToken);
    char *sheets = nullptr;
    if (err == 0 && Pal_strcmp(service, "writely") == 0) {
      int e = getGoogleToken(connection, d, "wise", user, password, value(connection, "loginToken"),
                             value(connection, "loginCaptcha"), &sheets);
      if (e == Error_OutOfMemory) Error_setIgnoreErrOom();
      if (sheets != nullptr) {
        Pal_Mem_free(g->spreadsheetsToken);
        g->spreadsheetsToken = sheets;
      }
    }
    if (err == 0 && (documentsToken != nullptr || sheets != nullptr)) {
      char *host = FilePath_serviceHost(engine, FilePath_Host_Documents);
      err = host != nullptr ? Cloud_Connection_writeAccessTokenAndSecret(connection, "GoogleDocs", host, user, "", "",
                                                                         nullptr, value(connection, "clientId"),
                                                                         documentsToken, sheets)
                            : Error_OutOfMemory;
      Pal_Mem_free(host);
    }
    if (err != 0) {
      Pal_Mem_free(documentsToken);
      return err;
    }
  } else if ((documentsToken = Ustring_strdup(stored)) == nullptr) {
    return Error_OutOfMemory;
  }
  if (g->documentsAuthenticator != nullptr || documentsToken == nullptr) {
    Pal_Mem_free(documentsToken);
    return 0;
  }
  if (Pal_strcmp(service, "writely") == 0) {
    d->signedIn = 1;
    char *documents = FilePath_serviceHost(engine, FilePath_Host_Documents);
    char *domain = FilePath_serviceHost(engine, FilePath_Host_DocumentsContent);
    char *sheetsHost = FilePath_serviceHost(engine, FilePath_Host_Spreadsheets);
    char *pattern = documents != nullptr && domain != nullptr ? join3(documents, ":", domain) : nullptr;
    if (pattern == nullptr || sheetsHost == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = GoogleAuthenticator_create(engine, pattern, documentsToken, &g->documentsAuthenticator);
    if (err == 0) err = GoogleAuthenticator_linkToKelda(g->documentsAuthenticator);
    if (err == 0) err = GoogleDocsFss_Translate_initialise(engine);
    if (err == 0 && nonEmpty(g->spreadsheetsToken)) {
      err = GoogleAuthenticator_create(engine, sheetsHost, g->spreadsheetsToken, &g->spreadsheetsAuthenticator);
      if (err == 0) err = GoogleAuthenticator_linkToKelda(g->spreadsheetsAuthenticator);
    }
    Pal_Mem_free(documents);
    Pal_Mem_free(domain);
    Pal_Mem_free(sheetsHost);
    Pal_Mem_free(pattern);
  }
  Pal_Mem_free(documentsToken);
  return err;
}

void Cloud_Connection_GoogleDocs_destroy(Conn *connection) {
  Cloud_ConnectionData *d = connData(connection);
  Cloud_GoogleData *g = d != nullptr ? (Cloud_GoogleData *)d->serviceData : nullptr;
  if (g == nullptr) return;
  GoogleAuthenticator_destroy(&g->documentsAuthenticator);
  GoogleAuthenticator_destroy(&g->spreadsheetsAuthenticator);
  destroyAsycData(&g->documentsLogin);
  destroyAsycData(&g->spreadsheetsLogin);
  Pal_Mem_free(g->documentsCompletion);
  Pal_Mem_free(g->spreadsheetsCompletion);
  Pal_Mem_free(g->spreadsheetsToken);
  Pal_Mem_free(g);
  d->serviceData = nullptr;
}

/* ---- the token store ------------------------------------------------------------------------- */

namespace {

struct Store {
  DataProviderContext *context;
  DataProvider_DataSource *source = nullptr;
  DataProvider_Connection *connection = nullptr;
};

// Prepares sql, binds the texts (a null text binds NULL) and executes it;
// with result, executes it as a query into a new result set instead.
int run(Store *s, const char *sql, const char *const *texts, int count, DataProvider_ResultSet **result) {
  DataProvider_Statement *st = nullptr;
  int err = DataProvider_Statement_create(s->context, &st);
  if (err == 0) err = DataProvider_Connection_Call_prepareStatement(s->connection, sql, st);
  for (int i = 0; i < count && err == 0; i++) err = DataProvider_Statement_Call_setParameterString(st, i + 1, texts[i]);
  if (err == 0 && result != nullptr) {
    err = DataProvider_ResultSet_create(s->context, result);
    if (err == 0) err = DataProvider_Statement_Call_executeQuery(st, *result);
    if (err == 0) {
      // The result set keeps its statement: it lives as long.
      DataProvider_Base_setParent(&st->base, &(*result)->base);
      DataProvider_Base_addRef(&st->base);
    }
  } else if (err == 0) {
    err = DataProvider_Statement_Call_execute(st);
  }
  if (st != nullptr) DataProvider_Base_destroy(&st->base);
  return err;
}

} // namespace

int Cloud_Connection_writeAccessTokenAndSecret(Conn *connection, const char *name, const char *authority,
                                               const char *email, const char *userId, const char *userName,
                                               const char *fullUserName, const char *clientId, const char *token,
                                               const char *secret) {
  if (token == nullptr && secret == nullptr) return 0;
  if (connection == nullptr || name == nullptr) return Error_BadArgument;
  (void)fullUserName;
  (void)clientId;
  Store s{connection->base.context};
  int err = DataProvider_DataSource_create(s.context, &s.source);
  if (err == 0) err = DataProvider_DataSource_registerSqliteDataProvider(s.source);
  if (err == 0) err = DataProvider_DataSource_setSpecifier(s.source, "SQLite:settings.db");
  if (err == 0) err = DataProvider_Connection_create(s.context, &s.connection);
  if (err == 0) err = DataProvider_DataSource_getConnection(s.source, "", s.connection);
  if (err == 0) {
    DataProvider_ResultSet *check = nullptr;
    int e = run(&s, "SELECT userId, userName FROM Cloud WHERE id=1;", nullptr, 0, &check);
    if (e == 0) {
      int32_t n = 0;
      e = DataProvider_ResultSet_Call_getSize(check, &n);
    }
    if (check != nullptr) DataProvider_Base_destroy(&check->base);
    if (e != 0 && run(&s, "ALTER TABLE Cloud ADD COLUMN userId;", nullptr, 0, nullptr) == 0)
      Error_signalOomIfOom(run(&s, "ALTER TABLE Cloud ADD COLUMN userName;", nullptr, 0, nullptr));
  }
  DataProvider_ResultSet *rows = nullptr;
  int32_t count = 0;
  if (err == 0) {
    const char *p[1] = {name};
    err = run(&s, "SELECT id,name,authority,email FROM Cloud WHERE name=?;", p, 1, &rows);
  }
  if (err == 0) err = DataProvider_ResultSet_Call_getSize(rows, &count);
  // The account's row names it; its token and secret go to the secret
  // store, never into the database (the row's own columns are cleared).
  Kelda_Context *engine = engineOf(&connection->base);
  if (err == 0 && count == 0) {
    err = SecretStore_write(engine, name, token != nullptr ? token : "", secret != nullptr ? secret : "");
    const char *p[5] = {name, authority, email, userId, userName};
    if (err == 0)
      err = run(&s, "INSERT INTO Cloud (name,authority,email,userId,userName,token,secret) VALUES (?,?,?,?,?,NULL,NULL);",
                p, 5, nullptr);
  } else if (err == 0 && count == 1) {
    int32_t length = 0;
    char *stored = nullptr;
    err = DataProvider_ResultSet_Call_first(rows);
    if (err == 0) err = DataProvider_ResultSet_Call_getStringByName(rows, "email", nullptr, &length);
    if (err == 0 && length > 0) {
      if ((stored = (char *)Pal_Mem_malloc((size_t)length)) == nullptr) err = Error_OutOfMemory;
      else err = DataProvider_ResultSet_Call_getStringByName(rows, "email", stored, &length);
    }
    if (err == 0) {
      bool same = Pal_strcmp(stored != nullptr ? stored : "", email != nullptr ? email : "") == 0;
      // The same account keeps what is not given; another one replaces both.
      if (same) err = SecretStore_write(engine, name, token, secret);
      else err = SecretStore_write(engine, name, token != nullptr ? token : "", secret != nullptr ? secret : "");
      if (err == 0 && same) {
        const char *p[1] = {name};
        err = run(&s, "UPDATE Cloud SET token=NULL, secret=NULL WHERE name=?;", p, 1, nullptr);
      } else if (err == 0) {
        const char *p[2] = {email, name};
        err = run(&s,
                  "UPDATE Cloud SET email=?, userId='', userName='', fullUserName='', clientId='', token=NULL, "
                  "secret=NULL WHERE name=?;",
                  p, 2, nullptr);
      }
    }
    Pal_Mem_free(stored);
  } else if (err == 0) {
    err = 1; // more than one row: nothing is written
  }
  if (rows != nullptr) DataProvider_Base_destroy(&rows->base);
  if (s.connection != nullptr) DataProvider_Base_destroy(&s.connection->base);
  if (s.source != nullptr) DataProvider_Base_destroy(&s.source->base);
  return err;
}

int Cloud_Connection_writeAccessTokenAndSecretFromMap(Conn *connection, StringMap *map) {
  if (map == nullptr) return 0;
  char *api = FilePath_serviceHost(engineOf(&connection->base), FilePath_Host_StorageApi);
  if (api == nullptr) return Error_OutOfMemory;
  const char *user = value(connection, "cloudUser");
  int err = Cloud_Connection_writeAccessTokenAndSecret(connection, "DropBox", api, user, "", user, "", "",
                                                       (const char *)StringMap_get(map, "access_token_key"),
                                                       (const char *)StringMap_get(map, "access_token_secret"));
  Pal_Mem_free(api);
  return err;
}
