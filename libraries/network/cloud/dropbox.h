// The cloud-storage service's API client (REST API version 0).
//
// A Dropbox object stands for one connection: its configuration
// (DropboxConfig), its authentication through the trusted authenticator,
// and, once authenticated, the DropboxClient that makes the API calls. The
// calls go through the REST utility with the scheme "dropbox", which the
// cloud-storage file service opens over https; the engine's request signer
// adds the OAuth signature. Replies become records whose first member is a
// status record (DropboxReturn): DropboxEntry for metadata, DropboxAccount
// for account information, FileDownload for a file being read.
//
// Results: 0, 1 out of memory, 8 a null argument (or no client yet), or an
// error code of the file layer. Service errors arrive in the status record.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"

struct File;
struct Url;
struct DropboxAuthenticator;
struct TrustedAuthenticator;

enum { Dropbox_Err_Missing = 8 };

typedef struct DropboxReturn {
  int status;
  char *error;
  int isError;
} DropboxReturn;

typedef struct DropboxConfig {
  DropboxReturn ret;
  Kelda_Context *ctx;
  char *consumerKey;
  char *consumerSecret;
  char *server;
  char *contentServer;
  int port; // -1: not set
  char *tokenKey;
  char *tokenSecret;
  int state; // -1 not tried, 0 failed, 1 authenticated
} DropboxConfig;

typedef struct DropboxClient {
  struct DropboxAuthenticator *authenticator;
  char *server;
  char *contentServer;
  int port;
  Kelda_Context *ctx;
} DropboxClient;

typedef struct DropboxEntry {
  DropboxReturn ret;
  int bytes;
  char *hash;
  char *icon;
  int isDir;
  char *modified;
  char *path;
  char *root;
  char *size;
  char *mimeType;
  int revision;
  int thumbExists;
  ArrayListStruct *contents; // child maps (Any); one reference
} DropboxEntry;

typedef struct DropboxAccount {
  DropboxReturn ret;
  char *country;
  char *displayName;
  int uid;
  char *email;
  int64_t quota; // bytes: accounts pass 4 GiB
  int64_t normal;
  int64_t shared;
} DropboxAccount;

typedef struct FileDownload {
  DropboxReturn ret;
  struct File *file;
  char *mimeType;
  char *etag;
  int64_t length;
} FileDownload;

typedef void (*Dropbox_Callback)(void *data, int code, int failed);

struct Dropbox;
typedef struct Dropbox_Pending {
  Dropbox_Callback callback;
  void *data;
  struct Dropbox *dropbox;
  DropboxConfig *config;
  struct TrustedAuthenticator *trusted;
} Dropbox_Pending;

typedef struct Dropbox {
  DropboxClient *client;
  DropboxConfig *config; // of an asynchronous authentication
  struct TrustedAuthenticator *trusted;
  Kelda_Context *ctx;
  Dropbox_Pending *pending;
} Dropbox;

int Dropbox_create(Kelda_Context *ctx, Dropbox **handle);
void Dropbox_destroy(Dropbox **handle);
// Signs in with e-mail and password. Without a callback it finishes at
// once (config's state tells the outcome); with one the Dropbox keeps config
// (it is destroyed with the Dropbox) and callback(data, code, failed) ends
// the sign-in.
int Dropbox_authenticate(Dropbox *dropbox, DropboxConfig *config, const char *email, const char *password,
                         Dropbox_Callback callback, void *data);
void Dropbox_authCallback(void *pending, int code, int failed);
int Dropbox_authenticateToken(Dropbox *dropbox, const char *tokenKey, const char *tokenSecret, DropboxConfig *config);
int Dropbox_getClient(Dropbox *dropbox, StringMap *configMap, struct DropboxAuthenticator *authenticator,
                      Dropbox *same);
int Dropbox_isAuthenticated(const Dropbox *dropbox);
void Dropbox_deauthenticate(Dropbox *dropbox);
int Dropbox_metadata(Dropbox *dropbox, const char *root, const char *path, int fileLimit, const char *hash, int list,
                     DropboxEntry **entry);
int Dropbox_accountInfo(Dropbox *dropbox, DropboxAccount **account);
int Dropbox_getFileStream(Dropbox *dropbox, const char *root, const char *path, const char *etag,
                          FileDownload **download);
// A configuration from a JSON text whose "body" holds the fields; with
// reload 0 an existing configuration stays. The flag must be non-null.
int Dropbox_getConfigFromString(Dropbox *dropbox, const char *text, int reload, int *required);
int Dropbox_getConfigFromFile(Dropbox *dropbox, const uint16_t *fileName, Kelda_Context *ctx, int reload, int *flag);

int DropboxConfig_create(Dropbox *dropbox, const char *key, const char *secret, const char *server,
                         const char *contentServer, const char *portText, const char *tokenKey,
                         const char *tokenSecret, DropboxConfig **config);
int DropboxConfig_createFromMap(StringMap *map, DropboxConfig **config);
// A new map (one reference) or null.
StringMap *DropboxConfig_toMap(const DropboxConfig *config);
void DropboxConfig_destroy(DropboxConfig **config);

int DropboxEntry_create(StringMap *map, DropboxEntry **entry);
void DropboxEntry_destroy(DropboxEntry **entry);
const char *DropboxEntry_pathNoInitialSlash(const DropboxEntry *entry);
// From the last "/" on; a path without "/" is a name alone: all of it.
const char *DropboxEntry_fileName(const DropboxEntry *entry);
// A new copy up to and including the last "/"; empty without one.
char *DropboxEntry_parentPath(const DropboxEntry *entry);
int DropboxAccount_create(StringMap *map, DropboxAccount **account);
void DropboxAccount_destroy(DropboxAccount **account);
int FileDownload_create(struct File *file, FileDownload **download);
void FileDownload_destroy(FileDownload **download);
int DropboxReturn_createFromMap(StringMap *map, DropboxReturn *record);
int DropboxReturn_createFromResponse(struct File *file, DropboxReturn *record);
void DropboxReturn_destroy(DropboxReturn *record);
StringMap *DropboxReturn_getBody(const DropboxReturn *record, StringMap *map);
int DropboxReturn_isError(const DropboxReturn *record);

int DropboxClient_create(StringMap *configMap, struct DropboxAuthenticator *authenticator, Kelda_Context *ctx,
                         DropboxClient **holder);
void DropboxClient_destroy(DropboxClient **holder);
int DropboxClient_accountInfo(DropboxClient *client, int statusInResponse, const char *callback, StringMap **map);
int DropboxClient_metadata(DropboxClient *client, const char *root, const char *path, int fileLimit,
                           const char *hash, int list, int statusInResponse, const char *callback, StringMap **map);
int DropboxClient_fileMove(DropboxClient *client, const char *root, const char *from, const char *to,
                           const char *callback, StringMap **map);
int DropboxClient_fileCopy(DropboxClient *client, const char *root, const char *from, const char *to,
                           const char *callback, StringMap **map);
int DropboxClient_fileDelete(DropboxClient *client, const char *root, const char *path, const char *callback,
                             StringMap **map);
int DropboxClient_fileCreateFolder(DropboxClient *client, const char *root, const char *path, const char *callback,
                                   StringMap **map);
int DropboxClient_eventMetadata(DropboxClient *client, const char *root, const char *events, StringMap **map);
int DropboxClient_getFileWithVersion(DropboxClient *client, const char *root, const char *path, const char *etag,
                                     struct File **file);
int DropboxClient_getFile(DropboxClient *client, const char *root, const char *path, struct File **file);
int DropboxClient_eventContent(DropboxClient *client, void *spare, const char *text1, const char *text2,
                               const char *text3, struct File **file);
int DropboxClient_links(DropboxClient *client, const char *root, const char *path, struct Url **url);
int DropboxClient_putFile(void);
int DropboxClient_eventContentAvailable(DropboxClient *client, StringMap *map);
