// The UE2 news-feed API: an application reads an Atom feed through a
// news-feed reader (newsfeed_class.h) and receives the feed's metadata and
// each entry on the UE2 command thread:
//   metadata: handler(application, feed handle, title, id, updated, user data)
//   entry:    handler(application, feed handle, title, id, updated, link,
//             content type, content source, content, user data)
// Texts are UTF-8 or null and freed after the handler returns; times are
// seconds since 1970. The handle makes its sink on the first handler
// setter and keeps it; setting either handler to null takes the sink off
// the reader, so neither handler runs until one is set again.
#pragma once

#include <stdint.h>

#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"

struct UE2Application;
struct INewsfeedClass;
struct INewsfeedEventClass;

typedef struct UE2Newsfeed UE2Newsfeed;

// The values arrive as words: the texts as const char *, updated as int64_t.
typedef UE2Event_Handler5 UE2Newsfeed_MetaDataHandler;
typedef UE2Event_Handler9 UE2Newsfeed_EntryDataHandler;

struct UE2Newsfeed {
  UE2ClientContext *client;
  struct UE2Application *application; // null makes the handle stale
  int32_t references;
  struct INewsfeedEventClass *(*sinkConstructor)(Kelda_Context *ctx);
  struct INewsfeedClass *reader;     // one reference
  struct INewsfeedEventClass *sink;  // one reference, or null
  int32_t cacheFlag;
};

UE2Error *UE2Newsfeed_create(struct UE2Application *application, UE2Newsfeed **out);
void UE2Newsfeed_destroy(UE2Newsfeed *feed);
UE2Error *UE2Newsfeed_read(UE2Newsfeed *feed, const char *url);
UE2Error *UE2Newsfeed_requestMetaData(UE2Newsfeed *feed);
UE2Error *UE2Newsfeed_requestEntryData(UE2Newsfeed *feed);
UE2Error *UE2Newsfeed_setOnMetaDataHandler(UE2Newsfeed *feed, UE2Newsfeed_MetaDataHandler handler, void *userData);
UE2Error *UE2Newsfeed_setOnEntryDataHandler(UE2Newsfeed *feed, UE2Newsfeed_EntryDataHandler handler,
                                            void *userData);
UE2Error *UE2Newsfeed_beginPropertyCache(UE2Newsfeed *feed);
UE2Error *UE2Newsfeed_endPropertyCache(UE2Newsfeed *feed);
