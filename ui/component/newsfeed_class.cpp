// The news-feed interface object; see newsfeed_class.h.
#include "ui/component/newsfeed_class.h"

#include "libraries/network/cloud/newsfeed.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"

namespace {

INewsfeedHandler_Methods *handlerMethods(IUnknownBaseClass *h) { return (INewsfeedHandler_Methods *)h->methodTable; }

int metaToHandler(void *data, const char *title, const char *id, int64_t updated) {
  IUnknownBaseClass *h = (IUnknownBaseClass *)data;
  if (h == nullptr || h->methodCount < 4 || handlerMethods(h)->onMetaData == nullptr) return 0;
  return handlerMethods(h)->onMetaData(h, title, id, updated);
}

int entryToHandler(void *data, const char *title, const char *id, int64_t updated, const char *link,
                   const char *type, const char *src, const char *content) {
  IUnknownBaseClass *h = (IUnknownBaseClass *)data;
  if (h == nullptr || h->methodCount < 5 || handlerMethods(h)->onEntryData == nullptr) return 0;
  return handlerMethods(h)->onEntryData(h, title, id, updated, link, type, src, content);
}

IErrorClass *result(INewsfeedClass *self, int code) { return IError_createError(self->base.context, code); }

IErrorClass *registerEventHandler(INewsfeedClass *self, IUnknownBaseClass *handler) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  if (handler == nullptr) return result(self, Error_BadArgument);
  IUnknown_addRef(handler);
  IUnknown_release(self->handler);
  self->handler = handler;
  Newsfeed_Handler h = {metaToHandler, entryToHandler, handler};
  Newsfeed_setHandler(self->feed, &h);
  return nullptr;
}

IErrorClass *deregisterEventHandler(INewsfeedClass *self) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  Newsfeed_setHandler(self->feed, nullptr);
  IUnknown_release(self->handler);
  self->handler = nullptr;
  return nullptr;
}

IErrorClass *read(INewsfeedClass *self, const char *urlUtf8) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  if (urlUtf8 == nullptr) return result(self, Error_BadArgument);
  return result(self, Newsfeed_read(self->feed, urlUtf8));
}

IErrorClass *requestMetaData(INewsfeedClass *self) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  return result(self, Newsfeed_requestMetaData(self->feed));
}

IErrorClass *requestEntryData(INewsfeedClass *self) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  return result(self, Newsfeed_requestEntryData(self->feed));
}

void fill(void *table) {
  INewsfeed_Methods *t = (INewsfeed_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->registerEventHandler = registerEventHandler;
  t->deregisterEventHandler = deregisterEventHandler;
  t->read = read;
  t->requestMetaData = requestMetaData;
  t->requestEntryData = requestEntryData;
}

void destroy(IUnknownBaseClass *object) {
  INewsfeedClass *self = (INewsfeedClass *)object;
  Newsfeed_destroy(self->feed);
  self->feed = nullptr;
  IUnknown_release(self->handler);
  self->handler = nullptr;
}

} // namespace

INewsfeedClass *INewsfeedClass_new(Kelda_Context *ctx) {
  INewsfeedClass *self = (INewsfeedClass *)IUnknownBaseClass_new(ctx, sizeof(INewsfeedClass), INewsfeedClass_ID,
                                                                 8, fill, destroy);
  if (self == nullptr) return nullptr;
  if (Newsfeed_create(ctx, &self->feed) != 0) {
    IUnknownBaseClass_release(&self->base);
    return nullptr;
  }
  return self;
}
