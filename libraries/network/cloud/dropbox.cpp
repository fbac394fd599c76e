// The cloud-storage API client; see dropbox.h.
#include "libraries/network/cloud/dropbox.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/dropbox_auth.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"

namespace {


const char *get(const StringMap *map, const char *key) {
  return map != nullptr ? (const char *)StringMap_get(map, key) : nullptr;
}

// Copies map[key] into *slot; false only when a present value cannot be copied.
bool take(const StringMap *map, const char *key, char **slot) {
  const char *v = get(map, key);
  if (v == nullptr) return true;
  *slot = Ustring_strdup(v);
  return *slot != nullptr;
}

int number(const StringMap *map, const char *key) {
  const char *v = get(map, key);
  return v != nullptr ? Pal_atoi(v) : 0;
}

int64_t number64(const StringMap *map, const char *key) {
  const char *v = get(map, key);
  return v != nullptr ? Pal_atoi64(v) : 0;
}

bool isTrue(const char *v) {
  if (v == nullptr || strlen(v) != 4) return false;
  const char *t = "true";
  for (int i = 0; i < 4; i++)
    if ((v[i] | 0x20) != t[i]) return false;
  return true;
}

int put(StringMap *map, const char *key, const char *value) {
  return value != nullptr ? StringMap_put(map, key, value) : 0;
}

// "/name/%s%s" of root and path; a null part counts as empty.
char *joinPath(const char *prefix, const char *root, const char *path) {
  if (root == nullptr) root = "";
  if (path == nullptr) path = "";
  size_t n = strlen(prefix) + strlen(root) + strlen(path) + 1;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) str_format(out, n, "%s%s%s", prefix, root, path);
  return out;
}

int call(DropboxClient *client, const char *method, const char *path, const char *const *parameters,
         StringMap **map) {
  if (client == nullptr || client->authenticator == nullptr || map == nullptr) return Dropbox_Err_Missing;
  return RESTUtility_request(method, "dropbox", client->server, client->port, path, 0, parameters,
                             client->authenticator, map);
}

int callFileOp(DropboxClient *client, const char *path, const char *const *parameters, StringMap **map) {
  return call(client, "POST", path, parameters, map);
}

void destroyPending(Dropbox *d) {
  if (d->pending == nullptr) return;
  Pal_Mem_free(d->pending);
  d->pending = nullptr;
}

// Copies the client's token into the configuration; false when a copy fails.
bool copyToken(DropboxConfig *config, DropboxAuthenticator *auth) {
  Pal_Mem_free(config->tokenKey);
  Pal_Mem_free(config->tokenSecret);
  config->tokenKey = Ustring_strdup(DropboxAuthenticator_getTokenKey(auth));
  config->tokenSecret = Ustring_strdup(DropboxAuthenticator_getTokenSecret(auth));
  return config->tokenKey != nullptr && config->tokenSecret != nullptr;
}

bool holdsToken(const DropboxAuthenticator *auth) {
  return DropboxAuthenticator_getTokenKey(auth)[0] != 0 && DropboxAuthenticator_getTokenSecret(auth)[0] != 0;
}

} // namespace

/* ---- Records ----------------------------------------------------------------------- */

int DropboxReturn_createFromMap(StringMap *map, DropboxReturn *record) {
  if (record == nullptr) return Dropbox_Err_Missing;
  memset(record, 0, sizeof *record);
  if (map != nullptr && StringMap_exists(map, "ERROR")) {
    record->isError = 1;
    record->status = number(map, "ERROR_CODE");
    record->error = Ustring_strdup(get(map, "ERROR"));
    return record->error != nullptr ? 0 : Error_OutOfMemory;
  }
  record->status = 200;
  return 0;
}

int DropboxReturn_createFromResponse(File *file, DropboxReturn *record) {
  if (record == nullptr || file == nullptr) return Dropbox_Err_Missing;
  memset(record, 0, sizeof *record);
  record->status = 400;
  void *value = nullptr;
  if (File_getInfo(file, File_Info_HttpStatus, &value) == 0 && value != nullptr) record->status = *(int *)value;
  value = nullptr;
  if (File_getInfo(file, File_Info_StatusText, &value) == 0 && value != nullptr) {
    record->error = Ustring_strdup((const char *)value);
    if (record->error == nullptr) return Error_OutOfMemory;
  }
  record->isError = DropboxReturn_isError(record);
  return 0;
}

void DropboxReturn_destroy(DropboxReturn *record) {
  if (record == nullptr) return;
  Pal_Mem_free(record->error);
  record->error = nullptr;
}

StringMap *DropboxReturn_getBody(const DropboxReturn *, StringMap *map) {
  return map != nullptr ? StringMap_getMap(map, "body") : nullptr;
}

int DropboxReturn_isError(const DropboxReturn *record) { return record == nullptr || record->status >= 300; }

int DropboxEntry_create(StringMap *map, DropboxEntry **entry) {
  if (entry == nullptr) return Dropbox_Err_Missing;
  *entry = nullptr;
  DropboxEntry *e = (DropboxEntry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  int err = DropboxReturn_createFromMap(map, &e->ret);
  StringMap *body = err == 0 && !e->ret.isError ? DropboxReturn_getBody(&e->ret, map) : nullptr;
  if (body != nullptr) {
    bool ok = take(body, "hash", &e->hash) && take(body, "icon", &e->icon) && take(body, "modified", &e->modified) &&
              take(body, "path", &e->path) && take(body, "root", &e->root) && take(body, "size", &e->size) &&
              take(body, "mime_type", &e->mimeType);
    e->bytes = number(body, "bytes");
    e->revision = number(body, "revision");
    e->isDir = isTrue(get(body, "is_dir"));
    e->thumbExists = isTrue(get(body, "thumb_exists"));
    ArrayListStruct *contents = StringMap_getArray(body, "contents");
    if (contents != nullptr) {
      // The entry keeps the children beyond the reply.
      ArrayListStruct_addReference(contents);
      e->contents = contents;
      StringMap_remove(body, "contents");
    }
    if (!ok) err = Error_OutOfMemory;
  }
  if (err != 0) {
    DropboxEntry_destroy(&e);
    return err;
  }
  *entry = e;
  return 0;
}

void DropboxEntry_destroy(DropboxEntry **entry) {
  if (entry == nullptr || *entry == nullptr) return;
  DropboxEntry *e = *entry;
  DropboxReturn_destroy(&e->ret);
  Pal_Mem_free(e->hash);
  Pal_Mem_free(e->icon);
  Pal_Mem_free(e->modified);
  Pal_Mem_free(e->path);
  Pal_Mem_free(e->root);
  Pal_Mem_free(e->size);
  Pal_Mem_free(e->mimeType);
  ArrayListStruct_destroy(&e->contents);
  Pal_Mem_free(e);
  *entry = nullptr;
}

const char *DropboxEntry_pathNoInitialSlash(const DropboxEntry *entry) {
  if (entry == nullptr || entry->path == nullptr) return "";
  return entry->path[0] == '/' ? entry->path + 1 : entry->path;
}

const char *DropboxEntry_fileName(const DropboxEntry *entry) {
  if (entry == nullptr || entry->path == nullptr) return "";
  const char *slash = strrchr(entry->path, '/');
  return slash != nullptr ? slash : entry->path;
}

char *DropboxEntry_parentPath(const DropboxEntry *entry) {
  const char *path = entry != nullptr && entry->path != nullptr ? entry->path : "";
  const char *slash = strrchr(path, '/');
  size_t n = slash != nullptr ? (size_t)(slash - path) + 1 : 0;
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, path, n);
  out[n] = 0;
  return out;
}

int DropboxAccount_create(StringMap *map, DropboxAccount **account) {
  if (account == nullptr) return Dropbox_Err_Missing;
  *account = nullptr;
  DropboxAccount *a = (DropboxAccount *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return Error_OutOfMemory;
  int err = DropboxReturn_createFromMap(map, &a->ret);
  StringMap *body = err == 0 && !a->ret.isError ? DropboxReturn_getBody(&a->ret, map) : nullptr;
  if (body != nullptr) {
    if (!take(body, "country", &a->country) || !take(body, "display_name", &a->displayName) ||
        !take(body, "email", &a->email))
      err = Error_OutOfMemory;
    a->uid = number(body, "uid");
    StringMap *quota = StringMap_getMap(body, "quota_info");
    a->quota = number64(quota, "quota");
    a->normal = number64(quota, "normal");
    a->shared = number64(quota, "shared");
  }
  if (err != 0) {
    DropboxAccount_destroy(&a);
    return err;
  }
  *account = a;
  return 0;
}

void DropboxAccount_destroy(DropboxAccount **account) {
  if (account == nullptr || *account == nullptr) return;
  DropboxAccount *a = *account;
  DropboxReturn_destroy(&a->ret);
  Pal_Mem_free(a->country);
  Pal_Mem_free(a->displayName);
  Pal_Mem_free(a->email);
  Pal_Mem_free(a);
  *account = nullptr;
}

namespace {
// A new copy of a response header's value (the line without its name and
// the blanks after it), or null without one.
int headerValue(File *file, const char *name, char **out) {
  *out = nullptr;
  const char *line = nullptr;
  if (File_getHeader(file, name, &line) != 0 || line == nullptr) return 0;
  const char *v = strchr(line, ':');
  v = v != nullptr ? v + 1 : line;
  while (*v == ' ' || *v == '\t') v++;
  size_t n = strcspn(v, "\r\n");
  *out = (char *)Pal_Mem_malloc(n + 1);
  if (*out == nullptr) return Error_OutOfMemory;
  memcpy(*out, v, n);
  (*out)[n] = 0;
  return 0;
}
} // namespace

int FileDownload_create(File *file, FileDownload **download) {
  if (download == nullptr) return Dropbox_Err_Missing;
  *download = nullptr;
  if (file == nullptr) return Dropbox_Err_Missing;
  FileDownload *d = (FileDownload *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->file = file;
  d->length = -1;
  int err = DropboxReturn_createFromResponse(file, &d->ret);
  if (err == 0) err = headerValue(file, "mime-type:", &d->mimeType);
  if (err == 0) err = headerValue(file, "etag:", &d->etag);
  void *length = nullptr;
  if (err == 0 && File_getInfo(file, File_Info_Length, &length) == 0 && length != nullptr)
    d->length = *(int64_t *)length;
  if (err != 0) {
    FileDownload_destroy(&d);
    return err;
  }
  *download = d;
  return 0;
}

void FileDownload_destroy(FileDownload **download) {
  if (download == nullptr || *download == nullptr) return;
  FileDownload *d = *download;
  DropboxReturn_destroy(&d->ret);
  Pal_Mem_free(d->mimeType);
  Pal_Mem_free(d->etag);
  Pal_Mem_free(d);
  *download = nullptr;
}

/* ---- DropboxConfig ----------------------------------------------------------------- */

int DropboxConfig_create(Dropbox *dropbox, const char *key, const char *secret, const char *server,
                         const char *contentServer, const char *portText, const char *tokenKey,
                         const char *tokenSecret, DropboxConfig **config) {
  if (config == nullptr) return Dropbox_Err_Missing;
  *config = nullptr;
  if (dropbox == nullptr || key == nullptr || secret == nullptr || server == nullptr || contentServer == nullptr ||
      portText == nullptr)
    return Dropbox_Err_Missing;
  DropboxConfig *c = (DropboxConfig *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->ctx = dropbox->ctx;
  c->state = -1;
  c->port = Pal_atoi(portText);
  c->consumerKey = Ustring_strdup(key);
  c->consumerSecret = Ustring_strdup(secret);
  c->server = Ustring_strdup(server);
  c->contentServer = Ustring_strdup(contentServer);
  c->tokenKey = Ustring_strdup(tokenKey);
  c->tokenSecret = Ustring_strdup(tokenSecret);
  if (c->consumerKey == nullptr || c->consumerSecret == nullptr || c->server == nullptr ||
      c->contentServer == nullptr || (tokenKey != nullptr && c->tokenKey == nullptr) ||
      (tokenSecret != nullptr && c->tokenSecret == nullptr)) {
    DropboxConfig_destroy(&c);
    return Error_OutOfMemory;
  }
  *config = c;
  return 0;
}

int DropboxConfig_createFromMap(StringMap *map, DropboxConfig **config) {
  if (config == nullptr) return Dropbox_Err_Missing;
  *config = nullptr;
  DropboxConfig *c = (DropboxConfig *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->state = -1;
  c->port = get(map, "port") != nullptr ? Pal_atoi(get(map, "port")) : -1;
  if (!take(map, "consumer_key", &c->consumerKey) || !take(map, "consumer_secret", &c->consumerSecret) ||
      !take(map, "server", &c->server) || !take(map, "content_server", &c->contentServer) ||
      !take(map, "access_token_key", &c->tokenKey) || !take(map, "access_token_secret", &c->tokenSecret)) {
    DropboxConfig_destroy(&c);
    return Error_OutOfMemory;
  }
  *config = c;
  return 0;
}

StringMap *DropboxConfig_toMap(const DropboxConfig *config) {
  if (config == nullptr) return nullptr;
  StringMap *map = StringMap_create();
  if (map == nullptr) return nullptr;
  char port[16];
  str_format(port, sizeof port, "%d", config->port);
  int err = put(map, "consumer_key", config->consumerKey);
  if (err == 0) err = put(map, "consumer_secret", config->consumerSecret);
  if (err == 0) err = put(map, "server", config->server);
  if (err == 0) err = put(map, "content_server", config->contentServer);
  if (err == 0 && config->port >= 0) err = put(map, "port", port);
  if (err == 0) err = put(map, "access_token_key", config->tokenKey);
  if (err == 0) err = put(map, "access_token_secret", config->tokenSecret);
  if (err != 0) StringMap_destroy(&map);
  return map;
}

void DropboxConfig_destroy(DropboxConfig **config) {
  if (config == nullptr || *config == nullptr) return;
  DropboxConfig *c = *config;
  DropboxReturn_destroy(&c->ret);
  Pal_Mem_free(c->consumerKey);
  Pal_Mem_free(c->consumerSecret);
  Pal_Mem_free(c->server);
  Pal_Mem_free(c->contentServer);
  Pal_Mem_free(c->tokenKey);
  Pal_Mem_free(c->tokenSecret);
  Pal_Mem_free(c);
  *config = nullptr;
}

/* ---- DropboxClient ----------------------------------------------------------------- */

int DropboxClient_create(StringMap *configMap, DropboxAuthenticator *authenticator, Kelda_Context *ctx,
                         DropboxClient **holder) {
  if (holder == nullptr) return Dropbox_Err_Missing;
  *holder = nullptr;
  DropboxClient *c = (DropboxClient *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->authenticator = authenticator;
  c->ctx = ctx;
  const char *port = get(configMap, "port");
  c->server = Ustring_strdup(get(configMap, "server"));
  c->contentServer = Ustring_strdup(get(configMap, "content_server"));
  if (c->server == nullptr || c->contentServer == nullptr || port == nullptr) {
    DropboxClient_destroy(&c);
    return 1;
  }
  c->port = Pal_atoi(port);
  *holder = c;
  return 0;
}

void DropboxClient_destroy(DropboxClient **holder) {
  if (holder == nullptr || *holder == nullptr) return;
  DropboxClient *c = *holder;
  DropboxAuthenticator_destroy(&c->authenticator);
  Pal_Mem_free(c->server);
  Pal_Mem_free(c->contentServer);
  Pal_Mem_free(c);
  *holder = nullptr;
}

int DropboxClient_accountInfo(DropboxClient *client, int statusInResponse, const char *callback, StringMap **map) {
  const char *parameters[] = {"status_in_response", statusInResponse ? "true" : "false", "callback", callback,
                              nullptr};
  return call(client, "GET", "/account/info", parameters, map);
}

int DropboxClient_metadata(DropboxClient *client, const char *root, const char *path, int fileLimit,
                           const char *hash, int list, int statusInResponse, const char *callback, StringMap **map) {
  if (path != nullptr && path[0] == '/') path++;
  char *full = joinPath("/metadata/dropbox/", root, path);
  if (full == nullptr) return Error_OutOfMemory;
  size_t n = strlen(full);
  if (n > 0 && full[n - 1] == '/') full[n - 1] = 0;
  char limit[16];
  str_format(limit, sizeof limit, "%d", fileLimit);
  const char *parameters[12];
  int k = 0;
  parameters[k++] = "file_limit";
  parameters[k++] = limit;
  if (hash != nullptr && hash[0] != 0) {
    parameters[k++] = "hash";
    parameters[k++] = hash;
  }
  parameters[k++] = "list";
  parameters[k++] = list ? "true" : "false";
  parameters[k++] = "status_in_response";
  parameters[k++] = statusInResponse ? "true" : "false";
  if (callback != nullptr && callback[0] != 0) {
    parameters[k++] = "callback";
    parameters[k++] = callback;
  }
  parameters[k] = nullptr;
  int err = call(client, "GET", full, parameters, map);
  Pal_Mem_free(full);
  return err;
}

int DropboxClient_fileMove(DropboxClient *client, const char *root, const char *from, const char *to,
                           const char *callback, StringMap **map) {
  const char *parameters[] = {"root", root, "from_path", from, "to_path", to, "callback", callback, nullptr};
  return callFileOp(client, "/fileops/move", parameters, map);
}

int DropboxClient_fileCopy(DropboxClient *client, const char *root, const char *from, const char *to,
                           const char *callback, StringMap **map) {
  const char *parameters[] = {"root", root, "from_path", from, "to_path", to, "callback", callback, nullptr};
  return callFileOp(client, "/fileops/copy", parameters, map);
}

int DropboxClient_fileDelete(DropboxClient *client, const char *root, const char *path, const char *callback,
                             StringMap **map) {
  const char *parameters[] = {"root", root, "path", path, "callback", callback, nullptr};
  return callFileOp(client, "/fileops/delete", parameters, map);
}

int DropboxClient_fileCreateFolder(DropboxClient *client, const char *root, const char *path, const char *callback,
                                   StringMap **map) {
  const char *parameters[] = {"root", root, "path", path, "callback", callback, nullptr};
  return callFileOp(client, "/fileops/create_folder", parameters, map);
}

int DropboxClient_eventMetadata(DropboxClient *client, const char *root, const char *, StringMap **map) {
  // The events are not sent: "target_events" goes without a value.
  const char *parameters[] = {"root", root, "target_events", nullptr, nullptr};
  return callFileOp(client, "/event_metadata", parameters, map);
}

int DropboxClient_getFileWithVersion(DropboxClient *client, const char *root, const char *path, const char *etag,
                                     File **file) {
  if (file == nullptr) return Dropbox_Err_Missing;
  *file = nullptr;
  if (client == nullptr || client->authenticator == nullptr) return Dropbox_Err_Missing;
  char *full = joinPath("/files/", root, path);
  if (full == nullptr) return Error_OutOfMemory;
  Url *url = nullptr;
  int err = RESTUtility_buildFullURL("dropbox", client->contentServer, client->port, full, nullptr, &url);
  Pal_Mem_free(full);
  if (err != 0) return err;
  if (etag != nullptr) {
    size_t n = strlen(etag) + 20;
    char *line = (char *)Pal_Mem_malloc(n);
    if (line == nullptr) err = Error_OutOfMemory;
    else {
      str_format(line, n, "If-None-Match: %s\r\n", etag);
      err = Url_addHeaders(url, line);
      Pal_Mem_free(line);
    }
  }
  if (err == 0) err = DropboxAuthenticator_signUrl(client->authenticator, url);
  if (err == 0) err = File_open(url, File_Mode_Read, file, nullptr, client->ctx);
  Url_destroy(url);
  return err;
}

int DropboxClient_getFile(DropboxClient *client, const char *root, const char *path, File **file) {
  return DropboxClient_getFileWithVersion(client, root, path, nullptr, file);
}

int DropboxClient_eventContent(DropboxClient *client, void *, const char *, const char *, const char *,
                               File **file) {
  if (file == nullptr) return Dropbox_Err_Missing;
  *file = nullptr;
  if (client == nullptr || client->authenticator == nullptr) return Dropbox_Err_Missing;
  Url *url = nullptr;
  int err = RESTUtility_buildFullURL("dropbox", client->contentServer, client->port, "/event_content", nullptr, &url);
  if (err == 0) err = DropboxAuthenticator_signUrl(client->authenticator, url);
  if (err == 0) err = File_open(url, File_Mode_Read, file, nullptr, client->ctx);
  Url_destroy(url);
  return err;
}

int DropboxClient_links(DropboxClient *client, const char *root, const char *path, Url **url) {
  if (url == nullptr) return Dropbox_Err_Missing;
  *url = nullptr;
  if (client == nullptr) return Dropbox_Err_Missing;
  char *full = joinPath("/links/", root, path);
  if (full == nullptr) return Error_OutOfMemory;
  int err = RESTUtility_buildFullURL("dropbox", client->server, client->port, full, nullptr, url);
  Pal_Mem_free(full);
  return err;
}

int DropboxClient_putFile(void) { return 0; }

int DropboxClient_eventContentAvailable(DropboxClient *, StringMap *map) {
  if (map == nullptr || StringMap_exists(map, "error")) return 0;
  const char *latest = get(map, "latest"), *size = get(map, "size"), *isDir = get(map, "is_dir");
  return latest != nullptr && strcmp(latest, "true") == 0 && size != nullptr && strcmp(size, "-1") != 0 &&
         isDir != nullptr && strcmp(isDir, "false") == 0;
}

/* ---- Dropbox ----------------------------------------------------------------------- */

int Dropbox_create(Kelda_Context *ctx, Dropbox **handle) {
  if (handle == nullptr) return Dropbox_Err_Missing;
  *handle = (Dropbox *)Pal_Mem_calloc(1, sizeof **handle);
  if (*handle == nullptr) return Error_OutOfMemory;
  (*handle)->ctx = ctx;
  return 0;
}

void Dropbox_destroy(Dropbox **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  Dropbox *d = *handle;
  TrustedAuthenticator_destroy(&d->trusted);
  DropboxClient_destroy(&d->client);
  DropboxConfig_destroy(&d->config);
  destroyPending(d);
  Pal_Mem_free(d);
  *handle = nullptr;
}

int Dropbox_getClient(Dropbox *dropbox, StringMap *configMap, DropboxAuthenticator *authenticator, Dropbox *) {
  if (dropbox == nullptr || authenticator == nullptr) return Dropbox_Err_Missing;
  if (dropbox->client != nullptr) return 0;
  if (!holdsToken(authenticator)) return Dropbox_Err_Missing;
  return DropboxClient_create(configMap, authenticator, dropbox->ctx, &dropbox->client);
}

int Dropbox_authenticate(Dropbox *dropbox, DropboxConfig *config, const char *email, const char *password,
                         Dropbox_Callback callback, void *data) {
  if (dropbox == nullptr || config == nullptr || email == nullptr) return Dropbox_Err_Missing;
  config->ctx = dropbox->ctx;
  StringMap *map = DropboxConfig_toMap(config);
  if (map == nullptr) return Error_OutOfMemory;
  TrustedAuthenticator_destroy(&dropbox->trusted);
  TrustedAuthenticator *trusted = nullptr;
  int err = TrustedAuthenticator_create(map, dropbox->ctx, &trusted);
  if (err != 0) return err;
  if (callback != nullptr) {
    Dropbox_Pending *p = (Dropbox_Pending *)Pal_Mem_calloc(1, sizeof *p);
    if (p == nullptr) {
      TrustedAuthenticator_destroy(&trusted);
      return Error_OutOfMemory;
    }
    destroyPending(dropbox);
    if (dropbox->config != config) DropboxConfig_destroy(&dropbox->config);
    dropbox->config = config;
    dropbox->trusted = trusted;
    p->callback = callback;
    p->data = data;
    p->dropbox = dropbox;
    p->config = config;
    p->trusted = trusted;
    dropbox->pending = p;
    err = TrustedAuthenticator_retrieveTrustedAccessToken(trusted, email, password != nullptr ? password : "",
                                                          Dropbox_authCallback, p, nullptr);
    if (err != 0) {
      dropbox->config = nullptr;
      destroyPending(dropbox);
      TrustedAuthenticator_destroy(&dropbox->trusted);
    }
    return err;
  }
  int accepted = 0;
  err = TrustedAuthenticator_retrieveTrustedAccessToken(trusted, email, password != nullptr ? password : "",
                                                        nullptr, nullptr, &accepted);
  DropboxAuthenticator *auth = TrustedAuthenticator_base(trusted);
  config->state = 0;
  if (err == 0 && accepted && holdsToken(auth)) {
    StringMap *configMap = DropboxConfig_toMap(config);
    DropboxClient_destroy(&dropbox->client);
    err = configMap != nullptr ? DropboxClient_create(configMap, auth, dropbox->ctx, &dropbox->client)
                               : Error_OutOfMemory;
    StringMap_destroy(&configMap);
    if (err == 0) {
      auth = nullptr; // the client's now
      if (!copyToken(config, dropbox->client->authenticator)) err = Error_OutOfMemory;
      else config->state = 1;
    }
  }
  DropboxAuthenticator_destroy(&auth);
  TrustedAuthenticator_destroy(&trusted);
  return err;
}

void Dropbox_authCallback(void *data, int code, int failed) {
  Dropbox_Pending *p = (Dropbox_Pending *)data;
  if (p == nullptr) return;
  Dropbox *d = p->dropbox;
  DropboxAuthenticator *auth = TrustedAuthenticator_base(p->trusted);
  Dropbox_Callback callback = p->callback;
  void *callerData = p->data;
  DropboxConfig *config = p->config;
  if (d->pending == p) d->pending = nullptr;
  Pal_Mem_free(p);
  if (failed) {
    config->state = 0;
    DropboxAuthenticator_destroy(&auth);
    callback(callerData, code, failed);
    return;
  }
  config->state = 0;
  bool both = holdsToken(auth);
  if (both && d->client == nullptr) {
    StringMap *configMap = DropboxConfig_toMap(config);
    if (configMap != nullptr && DropboxClient_create(configMap, auth, d->ctx, &d->client) == 0) auth = nullptr;
    StringMap_destroy(&configMap);
  }
  if (both && d->client != nullptr && copyToken(config, d->client->authenticator)) config->state = 1;
  DropboxAuthenticator_destroy(&auth);
  callback(callerData, code, config->state == 1 ? 0 : 1);
}

int Dropbox_authenticateToken(Dropbox *dropbox, const char *tokenKey, const char *tokenSecret,
                              DropboxConfig *config) {
  if (dropbox == nullptr || tokenKey == nullptr || tokenSecret == nullptr || config == nullptr)
    return Dropbox_Err_Missing;
  Pal_Mem_free(config->tokenKey);
  Pal_Mem_free(config->tokenSecret);
  config->tokenKey = Ustring_strdup(tokenKey);
  config->tokenSecret = Ustring_strdup(tokenSecret);
  if (config->tokenKey == nullptr || config->tokenSecret == nullptr) return Error_OutOfMemory;
  StringMap *map = DropboxConfig_toMap(config);
  char *api = FilePath_serviceHost(dropbox->ctx, FilePath_Host_StorageApi);
  int err = map != nullptr && api != nullptr ? 0 : Error_OutOfMemory;
  if (err == 0) err = StringMap_put(map, "request_token_url", api);
  if (err == 0) err = StringMap_put(map, "access_token_url", api);
  if (err == 0) err = StringMap_put(map, "authorization_url", api);
  Pal_Mem_free(api);
  DropboxAuthenticator *auth = nullptr;
  if (err == 0) err = DropboxAuthenticator_createFromMap(map, dropbox->ctx, &auth);
  if (err == 0) {
    DropboxClient_destroy(&dropbox->client);
    err = DropboxClient_create(map, auth, dropbox->ctx, &dropbox->client);
    if (err != 0) DropboxAuthenticator_destroy(&auth);
  }
  StringMap_destroy(&map);
  if (err == 0) config->state = 1;
  return err;
}

int Dropbox_isAuthenticated(const Dropbox *dropbox) { return dropbox != nullptr && dropbox->client != nullptr; }

void Dropbox_deauthenticate(Dropbox *dropbox) {
  if (dropbox != nullptr) DropboxClient_destroy(&dropbox->client);
}

int Dropbox_metadata(Dropbox *dropbox, const char *root, const char *path, int fileLimit, const char *hash, int list,
                     DropboxEntry **entry) {
  if (entry == nullptr) return Dropbox_Err_Missing;
  *entry = nullptr;
  if (dropbox == nullptr || root == nullptr || path == nullptr || fileLimit <= 0 || dropbox->client == nullptr)
    return Dropbox_Err_Missing;
  StringMap *map = nullptr;
  int err = DropboxClient_metadata(dropbox->client, root, path, fileLimit, hash, list, 0, nullptr, &map);
  if (err == 0 || map != nullptr) {
    int made = DropboxEntry_create(map, entry);
    if (err == 0) err = made;
  }
  StringMap_destroy(&map);
  return err;
}

int Dropbox_accountInfo(Dropbox *dropbox, DropboxAccount **account) {
  if (account == nullptr) return Dropbox_Err_Missing;
  *account = nullptr;
  if (dropbox == nullptr || dropbox->client == nullptr) return Dropbox_Err_Missing;
  StringMap *map = nullptr;
  int err = DropboxClient_accountInfo(dropbox->client, 0, nullptr, &map);
  if (err == 0 || map != nullptr) {
    int made = DropboxAccount_create(map, account);
    if (err == 0) err = made;
  }
  StringMap_destroy(&map);
  return err;
}

int Dropbox_getFileStream(Dropbox *dropbox, const char *root, const char *path, const char *etag,
                          FileDownload **download) {
  if (download == nullptr) return Dropbox_Err_Missing;
  *download = nullptr;
  if (dropbox == nullptr || root == nullptr || path == nullptr || dropbox->client == nullptr)
    return Dropbox_Err_Missing;
  File *file = nullptr;
  int err = DropboxClient_getFileWithVersion(dropbox->client, root, path, etag, &file);
  if (err == 0) err = FileDownload_create(file, download);
  if (err != 0 && file != nullptr) (void)File_close(file); // read only: nothing to tell
  return err;
}

int Dropbox_getConfigFromString(Dropbox *dropbox, const char *configText, int reload, int *required) {
  if (dropbox == nullptr || configText == nullptr || required == nullptr) return Dropbox_Err_Missing;
  *required = 0;
  if (!reload && dropbox->config != nullptr) return 0;
  StringMap *root = nullptr;
  int err = DropboxAuthenticator_loadConfigFromString(configText, &root);
  if (err != 0) return err;
  DropboxConfig *config = nullptr;
  err = DropboxConfig_createFromMap(StringMap_getMap(root, "body"), &config);
  StringMap_destroy(&root);
  if (err != 0) return err;
  config->ctx = dropbox->ctx;
  DropboxConfig_destroy(&dropbox->config);
  dropbox->config = config;
  return 0;
}

int Dropbox_getConfigFromFile(Dropbox *dropbox, const uint16_t *fileName, Kelda_Context *ctx, int reload, int *flag) {
  if (dropbox == nullptr || fileName == nullptr || flag == nullptr) return Dropbox_Err_Missing;
  *flag = 0;
  if (!reload && dropbox->config != nullptr) return 0;
  Url *url = Url_create(fileName);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (err != 0) return err;
  String_Buffer b;
  String_Buffer_initialise(&b);
  err = RESTUtility_readIntoBuffer(file, &b);
  char *text = nullptr;
  if (err == 0) err = String_Buffer_claim(&b, &text);
  String_Buffer_free(&b);
  (void)File_close(file); // read only: nothing to tell
  if (err == 0) err = Dropbox_getConfigFromString(dropbox, text != nullptr ? text : "", reload, flag);
  Pal_Mem_free(text);
  return err;
}
