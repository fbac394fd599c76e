// The URL engine component, URL objects and URL requests: what client
// applications fetch URLs through.
//
// The engine (IUrlEngineClass, 0x100280C) is a component with a shared
// method table; its one own slot makes URL objects. A URL object
// (IUrlClass, 0x1080000) wraps one engine Url with an auto-redirect flag
// and a timeout, and offers getters and setters of its parts (UTF-8 text
// in, new UTF-8 copies out, freed by the caller with Pal_Mem_free) and a
// request slot. A request (IUrlRequestClass, 0x1080001) fetches its own
// copy of the Url in the background through the file API's unified
// non-blocking open, collects the response code, the announced length and
// the body, and reports each step to one registered sink (slot 3:
// status, response code, content length, bytes received).
//
// The URL object and the request keep their method tables inside the
// object and never register them with VTableManager_add: their ids also
// name the enumerators' shared tables there.
//
// Threads: the request's download callback runs on the network manager's
// soft thread and takes the component lock around each step; the slots are
// called by the client API with the component lock held. The request keeps
// one reference for its running fetch, dropped exactly once: when the end
// is reported, or when cancel hands its file out before that.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/iunknown.h"

struct IErrorClass;
struct IComponentMgrClass;
struct Url;
struct File;

enum {
  IUrlEngineClass_ID = 0x100280C,
  IUrlClass_ID = 0x1080000,
  IUrlRequestClass_ID = 0x1080001
};

// UE2 scheme numbers (getScheme): 0 to 18, or this for the rest.
enum { IUrl_SchemeUnknown = 0x10000 };

// Status bits of a request, cumulative.
enum {
  IUrlRequest_Started = 0x3,
  IUrlRequest_Headers = 0x4,
  IUrlRequest_LengthKnown = 0x8,
  IUrlRequest_Data = 0x10,
  IUrlRequest_Ended = 0x20,
  IUrlRequest_Failed = 0x40
};

// State bits of a request.
enum {
  IUrlRequest_FileOpen = 0x1,
  IUrlRequest_EndReported = 0x2,
  IUrlRequest_Finished = 0x4 // later callbacks are ignored; the fetch's reference is gone
};

typedef struct IUrlEngineClass {
  IUnknownBaseClass base;
  char *name;                             // "Url Engine"
  struct IComponentMgrClass *componentManager; // one reference, or null
} IUrlEngineClass;

typedef struct IUrlClass IUrlClass;
typedef struct IUrlRequestClass IUrlRequestClass;

typedef struct IUrlEngine_Methods {
  IUnknown_Methods unknown;
  // Slots 3 to 7 as every component's (IComponent_Methods).
  char *(*getName)(IUnknownBaseClass *e);
  InterfaceID (*getID)(IUnknownBaseClass *e);
  struct IErrorClass *(*initialise)(IUnknownBaseClass *e, struct IComponentMgrClass *manager);
  struct IErrorClass *(*save)(IUnknownBaseClass *e);
  struct IErrorClass *(*restore)(IUnknownBaseClass *e);
  struct IErrorClass *(*createUrl)(IUrlEngineClass *e, const char *text, IUrlClass **out);
} IUrlEngine_Methods;

typedef struct IUrl_Methods {
  IUnknown_Methods unknown;
  int32_t (*getAutoRedirect)(IUrlClass *u);                              // 3
  void (*setAutoRedirect)(IUrlClass *u, int32_t flag);                   // 4
  char *(*getHostName)(IUrlClass *u);                                    // 5
  struct IErrorClass *(*setHostName)(IUrlClass *u, const char *text);    // 6
  char *(*getLocation)(IUrlClass *u);                                    // 7
  struct IErrorClass *(*setLocation)(IUrlClass *u, const char *text);    // 8
  struct IErrorClass *(*toCanonicalForm)(IUrlClass *u);                  // 9
  char *(*getPassword)(IUrlClass *u);                                    // 10
  struct IErrorClass *(*setPassword)(IUrlClass *u, const char *text);    // 11
  char *(*getPath)(IUrlClass *u);                                        // 12
  struct IErrorClass *(*setPath)(IUrlClass *u, const char *text);        // 13
  struct IErrorClass *(*getPort)(IUrlClass *u, uint16_t *port);          // 14
  struct IErrorClass *(*setPort)(IUrlClass *u, int32_t port);            // 15
  struct IErrorClass *(*setPostData)(IUrlClass *u, const char *headers, const void *body,
                                     uint32_t length);                   // 16
  char *(*getQueryString)(IUrlClass *u);                                 // 17
  struct IErrorClass *(*setQueryString)(IUrlClass *u, const char *text); // 18
  struct IErrorClass *(*addRequestHeader)(IUrlClass *u, const char *text); // 19
  int32_t (*getScheme)(IUrlClass *u);                                    // 20
  struct IErrorClass *(*setScheme)(IUrlClass *u, const char *text);      // 21
  int32_t (*getTimeout)(IUrlClass *u);                                   // 22
  void (*setTimeout)(IUrlClass *u, int32_t value);                       // 23
  char *(*getUserName)(IUrlClass *u);                                    // 24
  struct IErrorClass *(*setUserName)(IUrlClass *u, const char *text);    // 25
  struct IErrorClass *(*request)(IUrlClass *u, IUrlRequestClass **out);  // 26
} IUrl_Methods;

struct IUrlClass {
  IUnknownBaseClass base;
  struct Url *url; // owned; null after a failed allocation: getters give null, setters error 1
  int32_t autoRedirect;
  int32_t timeout;
  IUrl_Methods table;
};

typedef struct IUrlRequest_Methods {
  IUnknown_Methods unknown;
  int32_t (*getResponse)(IUrlRequestClass *r);                              // 3
  char *(*getResponseString)(IUrlRequestClass *r);                          // 4 status text
  char *(*getResponseData)(IUrlRequestClass *r);                            // 5 body + NUL
  struct IErrorClass *(*getCountedResponseData)(IUrlRequestClass *r, size_t *length,
                                                char **data);               // 6
  void (*cancel)(IUrlRequestClass *r, struct File **file);                  // 7
  char *(*getResponseHeader)(IUrlRequestClass *r, const char *name, int32_t index); // 8
  struct IErrorClass *(*registerForEvents)(IUrlRequestClass *r, IUnknownBaseClass *sink,
                                           int32_t reg);                    // 9
} IUrlRequest_Methods;

struct IUrlRequestClass {
  IUnknownBaseClass base;
  struct Url *url; // the copy being fetched
  int32_t autoRedirect;
  int32_t timeout; // stored, not applied
  int32_t responseCode;
  IUnknownBaseClass *sink; // one reference, or null
  struct File *file;
  uint32_t state;
  uint32_t status;
  int32_t contentLength;
  size_t received;
  size_t capacity;
  unsigned char *data;
  IUrlRequest_Methods table;
};

// The engine: 8 for a null out; 1 when it cannot be made; else 0.
int UrlEngine_create(Kelda_Context *ctx, IUrlEngineClass **out);
IUrlEngineClass *IUrlEngineClass_new(Kelda_Context *ctx);

// A URL object for the UTF-8 text (auto redirect 0, timeout 30000), or null.
IUrlClass *IUrlClass_create(Kelda_Context *ctx, const char *text);
// The bare object without a Url, or null.
IUrlClass *IUrlClass_new(Kelda_Context *ctx);

// A request already fetching a copy of url, or null (no context or url,
// no memory, or the open failed).
IUrlRequestClass *IUrlRequestClass_create(Kelda_Context *ctx, const struct Url *url, int32_t autoRedirect,
                                          int32_t timeout);
IUrlRequestClass *IUrlRequestClass_new(Kelda_Context *ctx);
// The file-system service's callback of a request (data is the request):
// 1 goes on, 0 ends.
int IUrlRequestClass_downloadCallback(void *data, uint32_t kind, void *info);
