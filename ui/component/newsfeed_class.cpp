// News-feed readers and their event sink; see newsfeed_class.h.
#include "ui/component/newsfeed_class.h"


#include "libraries/network/cloud/newsfeed.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

// The cast is sound only for tables laid out as INewsfeedEvent_Methods, so callers go through
// feedTakeSink first, which checks how many slots the sink has.
INewsfeedEvent_Methods *feedSinkSlots(IUnknownBaseClass *s) { return (INewsfeedEvent_Methods *)s->methodTable; }

// The registered sink with a reference for one report, or null. A sink
// swapped or released meanwhile keeps living until the report is done.
IUnknownBaseClass *feedTakeSink(INewsfeedClass *self, int slot) {
  IUnknownBaseClass *s = self->sink;
  // A table of methodCount entries ends at slot methodCount - 1. Slot 4 therefore needs a count of
  // at least 5; a sink with 4 methods can still get metadata in slot 3 but no entries.
  if (s == nullptr || s->methodCount <= slot) return nullptr;
  IUnknownBaseClass_addRef(s);
  return s;
}

// Runs as the engine reader's callback; data is the INewsfeedClass that INewsfeedClass_new put in
// the handler. It takes the component lock itself, unlike the table methods, which expect the
// caller to hold it.
int feedReportMeta(void *data, const char *title, const char *id, int64_t updated) {
  INewsfeedClass *self = (INewsfeedClass *)data;
  // Kept in a local so that the unlock at the end does not read self again after the sink has run.
  Kelda_Context *ctx = self->base.context;
  Comp_lock(ctx);
  if (IUnknownBaseClass *s = feedTakeSink(self, 3)) {
    // The slot may be null even when the table is long enough. The reference from feedTakeSink is
    // released either way.
    if (feedSinkSlots(s)->onMetaData != nullptr) feedSinkSlots(s)->onMetaData(s, title, id, updated);
    IUnknownBaseClass_release(s);
  }
  Comp_unlock(ctx);
  return 0;
}

// Same path as feedReportMeta, but for one entry and through slot 4. The answer is 0 even when no
// sink is registered, so a missing listener is not reported to the engine as an error.
int feedReportEntry(void *data, const char *title, const char *id, int64_t updated, const char *link,
                    const char *type, const char *src, const char *content) {
  INewsfeedClass *self = (INewsfeedClass *)data;
  Kelda_Context *ctx = self->base.context;
  Comp_lock(ctx);
  if (IUnknownBaseClass *s = feedTakeSink(self, 4)) {
    if (feedSinkSlots(s)->onEntryData != nullptr)
      feedSinkSlots(s)->onEntryData(s, title, id, updated, link, type, src, content);
    IUnknownBaseClass_release(s);
  }
  Comp_unlock(ctx);
  return 0;
}

// Turns an engine code into the result of a table method: 0 becomes null, which means success, and
// other codes become an error object made with the reader's context.
IErrorClass *feedResult(INewsfeedClass *self, int code) {
  return code == 0 ? nullptr : IError_createError(self->base.context, code);
}

// Replaces the one registered sink; there is no list. The caller must hold the component lock,
// which also keeps the swap apart from a running report.
IErrorClass *feedRegister(INewsfeedClass *self, IUnknownBaseClass *sink) {
  if (self == nullptr || self->base.context == nullptr || sink == nullptr)
    return IError_createError(self != nullptr ? self->base.context : nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  // Registering the same sink twice takes no second reference, so a single deregister undoes both
  // calls.
  if (self->sink == sink) return nullptr;
  // The new reference is taken before the old sink is let go, so the new one stays alive even if
  // the old sink held the last other reference to it.
  IUnknown_addRef(sink);
  IUnknown_release(self->sink);
  self->sink = sink;
  return nullptr;
}

// Removes the sink only if it is the one registered now. A null or different pointer gives
// Error_BadArgument and leaves the registration as it was.
IErrorClass *feedDeregister(INewsfeedClass *self, IUnknownBaseClass *sink) {
  if (self == nullptr || self->base.context == nullptr)
    return IError_createError(self != nullptr ? self->base.context : nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  if (sink == nullptr || self->sink != sink) return feedResult(self, Error_BadArgument);
  // The field is cleared before the release, so code run by the sink's destruction finds no sink
  // here rather than one being torn down.
  self->sink = nullptr;
  IUnknown_release(sink);
  return nullptr;
}

// A null result means that the engine reader returned 0 for the URL, not that a feed has arrived;
// the contents come later through feedReportMeta and feedReportEntry.
IErrorClass *feedRead(INewsfeedClass *self, const char *urlUtf8) {
  if (self == nullptr || self->base.context == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  if (urlUtf8 == nullptr) return feedResult(self, Error_BadArgument);
  return feedResult(self, Newsfeed_read(self->feed, urlUtf8));
}

IErrorClass *feedRequestMetaData(INewsfeedClass *self) {
  if (self == nullptr || self->base.context == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  return feedResult(self, Newsfeed_requestMetaData(self->feed));
}

IErrorClass *feedRequestEntryData(INewsfeedClass *self) {
  if (self == nullptr || self->base.context == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(self->base.context, 1);
  return feedResult(self, Newsfeed_requestEntryData(self->feed));
}

// Answers with the same object for its own id or InterfaceID_Any. The result carries an added
// reference, which the caller must release.
IUnknownBaseClass *feedQueryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != InterfaceID_Any && id != INewsfeedClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

void feedDestructor(IUnknownBaseClass *object) {
  INewsfeedClass *self = (INewsfeedClass *)object;
  // The engine reader goes first because its handler holds self as plain data, without a
  // reference. The sink is released after it.
  Newsfeed_destroy(self->feed);
  self->feed = nullptr;
  IUnknown_release(self->sink);
  self->sink = nullptr;
}

/* ---- the sink ------------------------------------------------------------------------------- */

char *feedCopy(const char *text) { return text != nullptr ? UE2String_duplicate(text) : nullptr; }

// The record when its handler is set and the sink still has its handle.
INewsfeedEvent_Record *feedWanted(INewsfeedEventClass *s, int which) {
  // Callers test this before copying any text, so an event nobody wants leaves no copies to free.
  if (s == nullptr || s->newsfeed == nullptr || s->records[which].handler == nullptr) return nullptr;
  return &s->records[which];
}

void feedSinkOnMetaData(IUnknownBaseClass *o, const char *title, const char *id, int64_t updated) {
  INewsfeedEventClass *s = (INewsfeedEventClass *)o;
  INewsfeedEvent_Record *r = feedWanted(s, INewsfeedEvent_MetaData);
  if (r == nullptr) return;
  // The five words after the handler arrive in this order at both the handler and
  // INewsfeedClass_onMetaDataDestroy, which finds the copies by position. Reordering them here
  // means changing the cleanup too.
  UE2Event_queue5(o->context, o, &r->cleanup, &r->handler, (uintptr_t)s->application, (uintptr_t)s->newsfeed,
                  (uintptr_t)feedCopy(title), (uintptr_t)feedCopy(id), (uintptr_t)updated, &s->guard, &r->userData);
}

void feedSinkOnEntryData(IUnknownBaseClass *o, const char *title, const char *id, int64_t updated, const char *link,
                         const char *type, const char *src, const char *content) {
  INewsfeedEventClass *s = (INewsfeedEventClass *)o;
  INewsfeedEvent_Record *r = feedWanted(s, INewsfeedEvent_EntryData);
  if (r == nullptr) return;
  // Nine words, in the parameter order of INewsfeedClass_onEntryDataDestroy. The time sits between
  // the id and the link and is a number, so the cleanup must not free it.
  UE2Event_queue9(o->context, o, &r->cleanup, &r->handler, (uintptr_t)s->application, (uintptr_t)s->newsfeed,
                  (uintptr_t)feedCopy(title), (uintptr_t)feedCopy(id), (uintptr_t)updated, (uintptr_t)feedCopy(link),
                  (uintptr_t)feedCopy(type), (uintptr_t)feedCopy(src), (uintptr_t)feedCopy(content), &s->guard,
                  &r->userData);
}

// The sink offers no other interface: each id gives null and no reference is added.
IUnknownBaseClass *feedSinkQueryInterface(IUnknownBaseClass *, InterfaceID) { return nullptr; }

// Fills the five slots counted in INewsfeedEventClass_new. The two event methods must stay at
// slots 3 and 4, where the reader looks for them.
void feedSinkFill(void *table) {
  INewsfeedEvent_Methods *t = (INewsfeedEvent_Methods *)table;
  t->unknown.queryInterface = feedSinkQueryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->onMetaData = feedSinkOnMetaData;
  t->onEntryData = feedSinkOnEntryData;
}

// Counterpart of the UE2Event_SyncData_initialise call in INewsfeedEventClass_new.
void feedSinkDestructor(IUnknownBaseClass *o) { UE2Event_SyncData_finalise(&((INewsfeedEventClass *)o)->guard); }

} // namespace

INewsfeedClass *INewsfeedClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  // Zeroed memory gives the null sink that feedRegister and feedTakeSink take as nothing
  // registered.
  INewsfeedClass *self = (INewsfeedClass *)Pal_Mem_calloc(1, sizeof *self);
  if (self == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  INewsfeed_Methods *t = &self->table;
  t->unknown.queryInterface = feedQueryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->registerEventHandler = feedRegister;
  t->deregisterEventHandler = feedDeregister;
  t->read = feedRead;
  t->requestMetaData = feedRequestMetaData;
  t->requestEntryData = feedRequestEntryData;
  self->base.methodTable = &t->unknown;
  // Three IUnknown slots plus the five of the reader.
  self->base.methodCount = 8;
  self->base.refCount = 1;
  self->base.interfaceId = INewsfeedClass_ID;
  self->base.context = ctx;
  int err = Pal_Thread_mutexInit(ctx, &self->base.mutex);
  if (err != 0) {
    // The mutex was not made and no destructor is set yet, so the memory is freed directly instead
    // of through a release.
    Pal_Mem_free(self);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  self->base.destructor = feedDestructor;
  if (Newsfeed_create(ctx, &self->feed) != 0) {
    // From here on the object is complete enough for the normal path: dropping its only reference
    // stands in for freeing the parts by hand.
    IUnknownBaseClass_release(&self->base);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  Newsfeed_Handler h = {feedReportMeta, feedReportEntry, self};
  Newsfeed_setHandler(self->feed, &h);
  return self;
}

INewsfeedEventClass *INewsfeedEventClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  INewsfeedEventClass *s = (INewsfeedEventClass *)IUnknownBaseClass_new(
      ctx, sizeof(INewsfeedEventClass), INewsfeedEventClass_ID, 5, feedSinkFill, feedSinkDestructor);
  if (s == nullptr) return nullptr;
  UE2Event_SyncData_initialise(ctx, &s->guard);
  // Only the cleanups are set here. feedWanted turns events away until a handler and the newsfeed
  // handle have been filled in as well.
  s->records[INewsfeedEvent_MetaData].cleanup = (UE2Event_Fn)INewsfeedClass_onMetaDataDestroy;
  s->records[INewsfeedEvent_EntryData].cleanup = (UE2Event_Fn)INewsfeedClass_onEntryDataDestroy;
  return s;
}

void INewsfeedClass_onMetaDataDestroy(uintptr_t, uintptr_t, uintptr_t title, uintptr_t id, uintptr_t, void *) {
  UE2Mem_free((void *)title);
  UE2Mem_free((void *)id);
}

void INewsfeedClass_onEntryDataDestroy(uintptr_t, uintptr_t, uintptr_t title, uintptr_t id, uintptr_t,
                                       uintptr_t link, uintptr_t type, uintptr_t src, uintptr_t content, void *) {
  // The time is left out because it is a value, not a pointer.
  const uintptr_t texts[] = {title, id, link, type, src, content};
  for (uintptr_t t : texts) UE2Mem_free((void *)t);
}
