// The online-documents file service (the documents list protocol, version
// 3.0, with JSON replies).
//
// It is the http file service with its own copy (save): the file API asks
// it first, before choosing a service by scheme, whether a URL is one of
// its documents (open and information by URL; 848 sends the probe on). A
// path map kept in the engine context remembers the folder upload URLs
// that the cloud-folder driver found and the service address of the last
// document saved, so that a saved document reopens under its service
// address. GoogleAuthenticator puts the login token into every request to
// the service's hosts through the engine's request signer.
//
// The service's hosts are the engine's settings (file_path.h). Results: 0,
// 1 out of memory, 769 no "/" in the target path, 808 an unexpected status
// (or an unsupported information item), 848 not an online-documents URL.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"

struct File;
struct Url;
struct OAuthClient;
struct Multipart_Part;

// The path map (one per engine context).
typedef struct GoogleDocsFss_PathMap {
  StringMap *folders;     // "https://" host decoded-path -> upload URL text
  uint16_t *lastTarget;   // the last save-as target URL
  char *lastServiceUrl;   // its document's service URL
} GoogleDocsFss_PathMap;

typedef struct GoogleAuthenticator {
  Kelda_Context *ctx;
  char *hostList;
  char **hosts;
  int hostCount;
  struct OAuthClient *client;
} GoogleAuthenticator;

// 0 for an online-documents URL (https on a service host), 848 otherwise,
// 1 when the host cannot be taken. verifyGoogleDocs uses the built-in
// hosts; the _verifyUrl form those of the context's settings.
int verifyGoogleDocs(const struct Url *url);
int GoogleDocsFss_verifyUrl(Kelda_Context *ctx, const struct Url *url);
// Opens an 8-bit URL text for reading and reads the whole reply: *status
// (404 before anything is known, 200 without one); 808 for a status other
// than 200 and 404; *body (when wanted and the reply is not empty) a new
// NUL-terminated copy.
int getDataFromUrl(const char *urlText, Kelda_Context *ctx, int *status, char **body);
int GoogleDocsFss_open(struct File *file, const struct Url *url, uint32_t mode, uint32_t *grantedMode,
                       Kelda_Context *ctx);
int GoogleDocsFss_getInfoByUrl(const struct Url *url, uint32_t item, void **value, Kelda_Context *ctx);
int GoogleDocsFss_copy(Kelda_Context *ctx, const struct Url *from, const struct Url *to);
// Writes the Atom entry of a document into a new temporary file and fills
// the two parts of a multipart body: *postEntry (the entry) followed by
// *fileEntry (the document). The texts the parts point at, and *tempUrl,
// are new; the caller frees them (GoogleDocsFss_freePostData).
int GoogleDocsFss_postData(Kelda_Context *ctx, const uint16_t *sourceText, const uint16_t *name, const char *etag,
                           struct Multipart_Part *fileEntry, struct Multipart_Part *postEntry,
                           struct Url **tempUrl);
void GoogleDocsFss_freePostData(struct Multipart_Part *fileEntry, struct Multipart_Part *postEntry);
// The edit-media link of an entry reply (JSON searched as text): a new
// text, or null.
char *GoogleDocsFss_editMediaLink(const char *replyText);
// The Atom entry text alone (a new text), for a name (UTF-8) and an etag.
char *GoogleDocsFss_entryText(const char *name, const char *etag);

int GoogleDocsFss_Translate_initialise(Kelda_Context *ctx);
void GoogleDocsFss_Translate_destroy(Kelda_Context *ctx);
GoogleDocsFss_PathMap *GoogleDocsFss_Translate_getPathMap(Kelda_Context *ctx);
int GoogleDocsFss_Translate_translateUrl(Kelda_Context *ctx, const struct Url *url, struct Url **result);
void GoogleDocsFss_Translate_updateLastSaveAsUrl(Kelda_Context *ctx, const struct Url *target, const char *name,
                                                 const char *replyText);

// hostList: host names separated by ":" (a part of digits alone is the
// port of the host before it).
int GoogleAuthenticator_create(Kelda_Context *ctx, const char *hostList, const char *token,
                               GoogleAuthenticator **auth);
int GoogleAuthenticator_linkToKelda(GoogleAuthenticator *auth);
void GoogleAuthenticator_destroy(GoogleAuthenticator **auth);
