// The UE2 news-feed API; see ue2_newsfeed.h.
#include "ui/component/ue2/ue2_newsfeed.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/newsfeed_class.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"

namespace {

Kelda_Context *nfEngine(UE2Newsfeed *f) { return f->client != nullptr ? f->client->engine : nullptr; }

bool nfLive(UE2Newsfeed *f) {
  return f != nullptr && f->application != nullptr && f->client != nullptr && f->reader != nullptr;
}

INewsfeed_Methods *nfSlots(UE2Newsfeed *f) { return (INewsfeed_Methods *)f->reader->base.methodTable; }

typedef IErrorClass *(*NoArgSlot)(INewsfeedClass *);

UE2Error *nfCall(UE2Newsfeed *f, NoArgSlot INewsfeed_Methods::*slot) {
  if (!nfLive(f)) return UE2Error_createErrorNum(f != nullptr ? f->client : nullptr, UE2Error_InvalidHandle);
  Kelda_Context *ctx = nfEngine(f);
  Comp_lock(ctx);
  IErrorClass *e = (nfSlots(f)->*slot)(f->reader);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(f->client, e);
}

UE2Error *nfSetHandler(UE2Newsfeed *f, int which, UE2Event_Fn handler, void *userData) {
  if (!nfLive(f)) return UE2Error_createErrorNum(f != nullptr ? f->client : nullptr, UE2Error_InvalidHandle);
  Kelda_Context *ctx = nfEngine(f);
  if (f->sink == nullptr) {
    INewsfeedEventClass *s = f->sinkConstructor != nullptr ? f->sinkConstructor(ctx) : nullptr;
    if (s == nullptr) return UE2Error_createOutOfMemory(f->client);
    s->client = f->client;
    s->application = f->application;
    s->newsfeed = f;
    f->sink = s;
  }
  INewsfeedEventClass *s = f->sink;
  Comp_lock(ctx);
  IUnknown_addRef(s);
  Comp_unlock(ctx);
  UE2Event_SyncData_lock(&s->guard, 1);
  s->records[which].handler = handler;
  s->records[which].userData = userData;
  UE2Event_SyncData_lock(&s->guard, 0);
  Comp_lock(ctx);
  IErrorClass *e = handler != nullptr ? nfSlots(f)->registerEventHandler(f->reader, &s->base)
                                      : nfSlots(f)->deregisterEventHandler(f->reader, &s->base);
  IUnknown_release(s);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(f->client, e);
}

} // namespace

UE2Error *UE2Newsfeed_create(UE2Application *application, UE2Newsfeed **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *engine = UE2Client_getComponent(client, INewsfeedEngine_ID);
  if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = client->engine;
  INewsfeedClass *reader = nullptr;
  Comp_lock(ctx);
  IErrorClass *e = ((INewsfeedEngine_Methods *)engine->methodTable)->create(engine, &reader);
  Comp_unlock(ctx);
  if (e != nullptr) {
    IUnknown_release(reader);
    return UE2Error_fromInterface(client, e);
  }
  if (reader == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2Newsfeed *f = (UE2Newsfeed *)Pal_Mem_calloc(1, sizeof *f);
  Comp_lock(ctx);
  if (f != nullptr) IUnknown_addRef(reader);
  IUnknown_release(reader);
  Comp_unlock(ctx);
  if (f == nullptr) return UE2Error_createOutOfMemory(client);
  f->client = client;
  f->application = application;
  f->references = 1;
  f->sinkConstructor = INewsfeedEventClass_new;
  f->reader = reader;
  *out = f;
  return nullptr;
}

void UE2Newsfeed_destroy(UE2Newsfeed *f) {
  if (f == nullptr || --f->references > 0) return;
  Kelda_Context *ctx = nfEngine(f);
  INewsfeedEventClass *s = f->sink;
  if (s != nullptr && f->reader != nullptr) {
    Comp_lock(ctx);
    IUnknown_release(nfSlots(f)->deregisterEventHandler(f->reader, &s->base));
    Comp_unlock(ctx);
  }
  if (s != nullptr) UE2Event_SyncData_destroy(&s->guard);
  Comp_lock(ctx);
  IUnknown_release(s);
  IUnknown_release(f->reader);
  Comp_unlock(ctx);
  Pal_Mem_free(f);
}

UE2Error *UE2Newsfeed_read(UE2Newsfeed *f, const char *url) {
  if (!nfLive(f)) return UE2Error_createErrorNum(f != nullptr ? f->client : nullptr, UE2Error_InvalidHandle);
  Kelda_Context *ctx = nfEngine(f);
  Comp_lock(ctx);
  IErrorClass *e = nfSlots(f)->read(f->reader, url);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(f->client, e);
}

UE2Error *UE2Newsfeed_requestMetaData(UE2Newsfeed *f) { return nfCall(f, &INewsfeed_Methods::requestMetaData); }
UE2Error *UE2Newsfeed_requestEntryData(UE2Newsfeed *f) { return nfCall(f, &INewsfeed_Methods::requestEntryData); }

UE2Error *UE2Newsfeed_setOnMetaDataHandler(UE2Newsfeed *f, UE2Newsfeed_MetaDataHandler handler, void *userData) {
  return nfSetHandler(f, INewsfeedEvent_MetaData, (UE2Event_Fn)handler, userData);
}

UE2Error *UE2Newsfeed_setOnEntryDataHandler(UE2Newsfeed *f, UE2Newsfeed_EntryDataHandler handler, void *userData) {
  return nfSetHandler(f, INewsfeedEvent_EntryData, (UE2Event_Fn)handler, userData);
}

UE2Error *UE2Newsfeed_beginPropertyCache(UE2Newsfeed *) { return nullptr; }

UE2Error *UE2Newsfeed_endPropertyCache(UE2Newsfeed *f) {
  if (f != nullptr && f->cacheFlag) {
    Comp_lock(nfEngine(f));
    Comp_unlock(nfEngine(f));
  }
  return nullptr;
}
