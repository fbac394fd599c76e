// The Atom news-feed reader: reads an Atom 1.0 feed from a URL through the
// file API's non-blocking open, builds a small element tree from the XML as
// it arrives, and when the download ends hands the feed's metadata and then
// every entry to the registered handler.
//
// A Newsfeed is the reader's state; the news-feed interface object of the
// component layer holds one and calls these functions with the component
// lock held. Only the Atom 1.0 namespace is read: an Atom 0.3 feed, an RSS
// document or an ill-formed feed delivers nothing. The reader stops a
// download at 8 MiB and a document nested deeper than 256 elements. Times
// are seconds since 1970 in UTC, the zone of the text applied ("Z" or
// "+hh:mm"); 0 when absent.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct Newsfeed;

// A feed over the byte limit fails with File_Err_TooLarge, one nested too
// deep with Xml_Error_NotWellFormed.
enum { Newsfeed_MaxBytes = 8 * 1024 * 1024, Newsfeed_MaxDepth = 256 };

// The handler: strings are UTF-8, owned by the reader and freed after the
// call; absent values are null. A nonzero result ends the delivery with it.
struct Newsfeed_Handler {
  int (*onMetaData)(void *data, const char *title, const char *id, int64_t updated);
  int (*onEntryData)(void *data, const char *title, const char *id, int64_t updated, const char *link,
                     const char *contentType, const char *contentSrc, const char *content);
  void *data;
};

// A new reader (0; 8 for a null out-parameter; 1 out of memory).
int Newsfeed_create(struct Kelda_Context *ctx, struct Newsfeed **feed);
// Sets (a copy of) the handler, or none for null.
void Newsfeed_setHandler(struct Newsfeed *feed, const struct Newsfeed_Handler *handler);
// Closes any previous download and starts reading the feed at the UTF-8
// URL. 0 when the download started, else the error (the feed is closed).
int Newsfeed_read(struct Newsfeed *feed, const char *urlUtf8);
// Deliver the metadata, or every entry, from the tree built so far: 0 also
// when there is no handler or tree, or the document element is no Atom 1.0
// feed (nothing is delivered then); a handler's error otherwise.
int Newsfeed_requestMetaData(struct Newsfeed *feed);
int Newsfeed_requestEntryData(struct Newsfeed *feed);
// Closes the download and frees the tree and the reader. Null allowed.
void Newsfeed_destroy(struct Newsfeed *feed);

// Reading bytes directly (as the download does): starts a new tree with
// baseUrl (UTF-8, may be null) as the base of relative links, then feeds
// chunks. 0 or the parse error (the walk stops at the first error).
int Newsfeed_begin(struct Newsfeed *feed, const char *baseUrlUtf8);
int Newsfeed_parse(struct Newsfeed *feed, const char *bytes, size_t length, int isFinal);
// 1 once the download or the bytes given have been read to their end
// without error.
int Newsfeed_complete(const struct Newsfeed *feed);
// Seconds since 1970 (UTC) of an Atom date-time ("2012-03-04T05:06:07Z",
// "...+01:00", a date alone); 0 when nothing can be read.
int64_t Newsfeed_makeTime(const char *text);
