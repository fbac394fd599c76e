// News-feed readers: the interface object (INewsfeedClass, 0x1070007) over
// the engine's Atom reader (libraries/network/cloud/newsfeed.h), and the
// news-feed event sink (INewsfeedEventClass, 0x1050013) that moves its
// reports to the application's handlers on the UE2 command thread.
//
// A reader is made by the news-feed engine component (0x102000B, slot 8
// create). Its slots run with the component lock held: register or
// deregister the one sink, read a feed URL, and ask for the metadata or the
// entries again. Once a feed has been fetched and parsed the reader reports
// the metadata to the sink's slot 3 and then each entry to slot 4, on the
// thread that completed the fetch, under the component lock and holding a
// reference on the sink for the report.
//
// The reader keeps its 8-slot method table inside the object; the sink's
// 5-slot table is shared through the VTableManager. The sink copies the
// texts it queues; its cleanups free the copies whether or not the handler
// ran.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_event.h"

struct IErrorClass;
struct Newsfeed;
typedef struct UE2ClientContext UE2ClientContext;

enum { INewsfeedClass_ID = 0x1070007, INewsfeedEventClass_ID = 0x1050013 };

typedef struct INewsfeedClass INewsfeedClass;

// Slots 3 and 4 of a news-feed sink. Texts are UTF-8 or null; the time is
// seconds since 1970 (0 when absent).
typedef struct INewsfeedEvent_Methods {
  IUnknown_Methods unknown;
  void (*onMetaData)(IUnknownBaseClass *sink, const char *title, const char *id, int64_t updated);
  void (*onEntryData)(IUnknownBaseClass *sink, const char *title, const char *id, int64_t updated,
                      const char *link, const char *contentType, const char *contentSrc, const char *content);
} INewsfeedEvent_Methods;

typedef struct INewsfeed_Methods {
  IUnknown_Methods unknown;
  struct IErrorClass *(*registerEventHandler)(INewsfeedClass *self, IUnknownBaseClass *sink);   // 3
  struct IErrorClass *(*deregisterEventHandler)(INewsfeedClass *self, IUnknownBaseClass *sink); // 4
  struct IErrorClass *(*read)(INewsfeedClass *self, const char *urlUtf8);                       // 5
  struct IErrorClass *(*requestMetaData)(INewsfeedClass *self);                                 // 6
  struct IErrorClass *(*requestEntryData)(INewsfeedClass *self);                                // 7
} INewsfeed_Methods;

struct INewsfeedClass {
  IUnknownBaseClass base;
  IUnknownBaseClass *sink; // one reference, or null
  struct Newsfeed *feed;
  INewsfeed_Methods table;
};

// The news-feed engine component's own slot, after the five of every
// component: a new reader with one reference in *out.
typedef struct INewsfeedEngine_Methods {
  IUnknown_Methods unknown;
  void *component[5];
  struct IErrorClass *(*create)(IUnknownBaseClass *engine, INewsfeedClass **out);
} INewsfeedEngine_Methods;

// A new reader with one reference and its reader state; null when out of
// memory or for a null context.
INewsfeedClass *INewsfeedClass_new(struct Kelda_Context *ctx);

/* ---- the sink ------------------------------------------------------------------------------- */

typedef struct INewsfeedEvent_Record {
  UE2Event_Fn handler;
  UE2Event_Fn cleanup;
  void *userData;
} INewsfeedEvent_Record;

enum { INewsfeedEvent_MetaData, INewsfeedEvent_EntryData, INewsfeedEvent_Count };

typedef struct INewsfeedEventClass {
  IUnknownBaseClass base;
  UE2Event_SyncData guard;
  UE2ClientContext *client;
  void *application; // the UE2Application handle
  void *newsfeed;    // the UE2Newsfeed handle
  INewsfeedEvent_Record records[INewsfeedEvent_Count];
} INewsfeedEventClass;

// A new sink with one reference; null for a null context or no memory.
INewsfeedEventClass *INewsfeedEventClass_new(struct Kelda_Context *ctx);
// The cleanups of the queued calls: free the copied texts.
void INewsfeedClass_onMetaDataDestroy(uintptr_t application, uintptr_t newsfeed, uintptr_t title, uintptr_t id,
                                      uintptr_t updated, void *userData);
void INewsfeedClass_onEntryDataDestroy(uintptr_t application, uintptr_t newsfeed, uintptr_t title, uintptr_t id,
                                       uintptr_t updated, uintptr_t link, uintptr_t contentType,
                                       uintptr_t contentSrc, uintptr_t content, void *userData);
