// The news-feed interface object (id 0x1070007) over the engine's Atom
// reader (libraries/network/cloud/newsfeed.h), in its least form: the eight
// slots queryInterface, addRef, release, registerEventHandler,
// deregisterEventHandler, read, requestMetaData and requestEntryData. Each
// is called with the component lock held, calls the reader and answers an
// error object (null for success, code 8 for a missing object or argument).
//
// The handler is an interface object whose slot 3 takes the feed's metadata
// and slot 4 each entry (INewsfeedHandler_Methods); the object keeps a
// reference on it until it is deregistered or the object goes.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct IErrorClass;
struct Newsfeed;

enum { INewsfeedClass_ID = 0x1070007 };

struct INewsfeedHandler_Methods {
  IUnknown_Methods unknown;
  int (*onMetaData)(IUnknownBaseClass *handler, const char *title, const char *id, int64_t updated);
  int (*onEntryData)(IUnknownBaseClass *handler, const char *title, const char *id, int64_t updated,
                     const char *link, const char *contentType, const char *contentSrc, const char *content);
};

struct INewsfeedClass {
  IUnknownBaseClass base;
  IUnknownBaseClass *handler; // one reference held
  struct Newsfeed *feed;
};

struct INewsfeed_Methods {
  IUnknown_Methods unknown;
  struct IErrorClass *(*registerEventHandler)(INewsfeedClass *self, IUnknownBaseClass *handler);
  struct IErrorClass *(*deregisterEventHandler)(INewsfeedClass *self);
  struct IErrorClass *(*read)(INewsfeedClass *self, const char *urlUtf8);
  struct IErrorClass *(*requestMetaData)(INewsfeedClass *self);
  struct IErrorClass *(*requestEntryData)(INewsfeedClass *self);
};

// A new object with one reference and its reader; null when out of memory.
INewsfeedClass *INewsfeedClass_new(struct Kelda_Context *ctx);
