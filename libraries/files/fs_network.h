// The network services the file layer reaches, as hooks.
//
// The file layer sits below the network, yet its cache fetches over HTTP,
// File_getInfoByUrl and File_copy ask the cloud services first, its
// configuration re-reads the network's settings and File_postCommand builds
// multipart bodies. The registrars of the network services fill this table
// in the engine context (Files_Slot::fsNetwork) when they register a
// service; a null table or entry means no network: the cache's fetch
// answers File_Err_Offline, the cloud services are passed over,
// configuration has nothing to re-read and a post with files answers
// File_Err_NotSupported.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct File;
struct Kelda_Context;
struct Multipart_Part;
struct Url;

// The record handed with each event of an asynchronous fetch. Event 2
// (response start): response, redirectTarget (null for the final
// response), newContent (0 for a 304 answer), redirectStatus and
// redirectFrom; the receiver may set stop, and validatorTime /
// validatorTag for the redirected request. Event 4 (data): data and count.
// Event 8 (complete): notReusable. Event 16 (error): error (0: none given).
struct HttpFss_FetchEvent {
  struct File *response;
  struct Url *redirectTarget;
  int newContent;
  int redirectStatus;
  struct Url *redirectFrom;
  int stop;
  uint32_t validatorTime;
  const char *validatorTag;
  const unsigned char *data;
  size_t count;
  int notReusable;
  int error;
  int privateData; // the request carried credentials, or the answer is private or no-store
};
enum {
  HttpFss_Event_ResponseStart = 2,
  HttpFss_Event_Data = 4,
  HttpFss_Event_Complete = 8,
  HttpFss_Event_Error = 16
};
// Events go to callback(handle, event, data, record) from the network's
// thread until it answers 0; progress(context, data, received, total).
typedef int (*HttpFss_FetchCallback)(void *handle, int event, void *data, struct HttpFss_FetchEvent *record);
typedef int (*HttpFss_ProgressCallback)(struct Kelda_Context *context, void *data, uint32_t received,
                                        uint32_t total);
struct Fs_NetworkHooks {
  // HttpFss_openAsync: a fetch whose events arrive through callback.
  int (*openAsync)(struct Kelda_Context *context, const struct Url *url, int fetchValue, uint32_t mode,
                   uint32_t eventMask, HttpFss_FetchCallback callback, void *data, uint32_t validatorTime,
                   const char *validatorTag, HttpFss_ProgressCallback progress, struct File **file);
  // GoogleDocsFss_getInfoByUrl: File_Err_NotOnlineDocument for another URL.
  int (*onlineDocumentGetInfoByUrl)(const struct Url *url, uint32_t item, void **value,
                                    struct Kelda_Context *context);
  // DropboxFss_copy (File_Err_NotCloudStorage for another URL) and
  // GoogleDocsFss_copy (File_Err_NotOnlineDocument).
  int (*cloudStorageCopy)(struct Kelda_Context *context, const struct Url *from, const struct Url *to);
  int (*onlineDocumentCopy)(struct Kelda_Context *context, const struct Url *from, const struct Url *to);
  // The network manager's settings (NetMan_configure of the context's
  // manager) and the TCP connection cache's (TcpCache_configure).
  int (*configureNetMan)(struct Kelda_Context *context);
  int (*configureTcpCache)(struct Kelda_Context *context);
  // Multipart_addPostFiles.
  int (*addPostFiles)(struct Kelda_Context *context, struct Url *url, int formData, const char *headerPrefix,
                      const struct Multipart_Part *parts);
  // GoogleDocsFss_verifyUrl: 0 for a URL of the online-documents service,
  // File_Err_NotOnlineDocument for another.
  int (*onlineDocumentVerifyUrl)(struct Kelda_Context *context, const struct Url *url);
};
