/*
 * Builds the engine's events and hands them to an event queue, and supplies the hooks that copy,
 * destroy and match them. Each dispatcher fills a payload, wraps it with makeEvent and passes it
 * on; from then on the event owns what its payload holds. Documents are mostly held through
 * counted weak references, so a waiting event does not keep its document alive. Edr_Event_copy and
 * Edr_Event_destroy switch on the event type and must agree on what each payload owns. Questions
 * to the user go another way: a record on the caller's side is copied for the event and receives
 * the answer.
 */
#include "libraries/edr/events/edr_event.h"

#include "libraries/core/version.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

void dropWeak(Edr_WeakRef weak) {
  if (weak != nullptr) Edr_WeakRef_destroy(weak);
}

void addWeak(Edr_WeakRef weak) {
  if (weak != nullptr) Edr_WeakRef_createReference(weak);
}

// A failed creation is not reported: the result is then whatever Edr_WeakRef_create left in the
// variable, null at the start. Users of the payload must therefore accept a null weak reference
// even when a document was given.
Edr_WeakRef newWeak(Edr *doc) {
  Edr_WeakRef weak = nullptr;
  if (doc != nullptr) Edr_WeakRef_create(&weak, doc);
  return weak;
}

// The same list decides whether a reference is taken when a request is dispatched or copied and
// whether it is dropped at the end. A kind that takes without dropping leaks the reference, and
// one that drops without taking ends a reference that belongs to someone else.
bool requestHoldsWeak(int kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 6; }

// Only the low 16 bits of word 3 are tested, so 0x20001 counts as 1 and the block in word 4 is
// owned, while 0x10002 gives 2 and word 4 is left alone. Copy and destroy both ask this, which
// keeps one free for each block.
bool keyUpOwnsBlock(const Edr_DomEvent *r) {
  return r->word[1] == Edr_DomEvent_KeyUp && (r->word[3] & 0xFFFF) == 1 && r->word[4] != 0;
}

uint16_t *dupText(const uint16_t *s) { return s == nullptr ? nullptr : Event_Mem_ustrdup(nullptr, s); }

// A new event holding payload, or null (the payload is then not freed).
Event *makeEvent(int type, void *payload, Event_CoalesceFn compare) {
  Event *e = (Event *)Event_Mem_calloc(nullptr, 1, sizeof(Event));
  if (e == nullptr) return nullptr;
  e->type = type;
  e->destroy = Edr_Event_destroy;
  e->copy = Edr_Event_copy;
  e->coalesce = compare;
  e->payload = payload;
  return e;
}

// Takes the event over in either case: without a queue it is destroyed here, payload included, so
// callers must not touch the payload after this call.
int send(Kelda_Context *ctx, Event *e) {
  if (ctx == nullptr || ctx->events == nullptr) {
    Event_destroyEvent(e);
    return Error_MissingArgument;
  }
  return Event_dispatch(ctx->events, e);
}

// Frees a request payload's owned parts and the payload.
void destroyRequest(Edr_RequestEvent *r) {
  if (r->kind == Edr_Request_Object) {
    if (r->weak != nullptr && r->obj != nullptr) {
      Edr *doc = nullptr;
      // Releasing the handle needs the document itself, so the weak reference is turned into a
      // real one for the length of the call and given back with Edr_destroy. If the document is
      // gone, there is nothing left to release the handle in.
      Edr_WeakRef_getEdr(r->weak, &doc);
      if (doc != nullptr) {
        Edr_Obj_releaseHandle(doc, r->obj);
        Edr_destroy(doc);
      }
    }
    dropWeak(r->weak);
  } else if (r->kind == Edr_Request_Input) {
    Event_Mem_free(nullptr, r->text);
    // The second text belongs to the event only when textCount is 1; with another count the
    // pointer is not the event's to free.
    if (r->textCount == 1) Event_Mem_free(nullptr, r->text2);
    dropWeak(r->weak);
  } else if (requestHoldsWeak(r->kind)) {
    dropWeak(r->weak);
  }
  Event_Mem_free(nullptr, r);
}

// Takes the references of a request's kind on a payload holding plain words.
int takeRequestRefs(Edr_RequestEvent *r) {
  if (r->kind == Edr_Request_Object) {
    Edr_Obj obj = r->obj;
    // Cleared first so that the source's handle is never mistaken for one claimed by this payload;
    // the claim below writes the new handle.
    r->obj = nullptr;
    Edr *doc = nullptr;
    if (r->weak != nullptr) Edr_WeakRef_getEdr(r->weak, &doc);
    if (doc == nullptr) {
      r->weak = nullptr; // the document is gone: the event goes without it
      return 0;
    }
    int err = obj == nullptr ? 0 : Edr_Obj_claimHandle(doc, obj, &r->obj);
    Edr_destroy(doc);
    if (err != 0) {
      // No count has been added yet, so the pointer is cleared; otherwise destroying the payload
      // would drop a reference it never took.
      r->weak = nullptr;
      return err;
    }
    addWeak(r->weak);
    return 0;
  }
  if (r->kind == Edr_Request_Input) {
    const uint16_t *text = r->text, *text2 = r->text2;
    // Both pointers are cleared before duplicating, so a text that is not copied, such as text2
    // when textCount is not 1, stays null instead of pointing at the source's.
    r->text = r->text2 = nullptr;
    r->text = dupText(text);
    if (text != nullptr && r->text == nullptr) return Error_OutOfMemory;
    if (r->textCount == 1) {
      r->text2 = dupText(text2);
      if (text2 != nullptr && r->text2 == nullptr) {
        Event_Mem_free(nullptr, r->text);
        r->text = nullptr;
        return Error_OutOfMemory;
      }
    }
  }
  if (requestHoldsWeak(r->kind)) addWeak(r->weak);
  return 0;
}

} // namespace

/* ---- dispatchers ----------------------------------------------------------------------------- */

namespace {
int dispatchInfo(Kelda_Context *ctx, int kind, Edr *doc, intptr_t value, bool weak) {
  if (ctx == nullptr || ctx->events == nullptr) return Error_MissingArgument;
  Edr_InfoEvent *p = (Edr_InfoEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  Event_CoalesceFn compare = nullptr;
  // Only these events may be matched with a queued one. Kind 1 qualifies when it has no document
  // or the document has autoDisplay set; for other documents each kind 1 event stands by itself.
  // The test reads doc directly, so doc must be alive during the call.
  if (weak && (kind == 2 || kind == 48 || (kind == 1 && (doc == nullptr || doc->autoDisplay))))
    compare = Edr_Event_compare;
  Event *e = makeEvent(Event_Type_Information, p, compare);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    return Error_OutOfMemory;
  }
  p->kind = kind;
  p->doc = doc;
  p->value = value;
  // Without a weak reference the payload still carries the plain doc pointer, which does nothing
  // to keep the document alive and tells the receiver nothing about whether it still exists.
  p->weak = weak ? newWeak(doc) : nullptr;
  return send(ctx, e);
}
} // namespace

int Edr_Event_dispatchInfoActual(Kelda_Context *ctx, int kind, Edr *doc, intptr_t value) {
  return dispatchInfo(ctx, kind, doc, value, true);
}

int Edr_Event_dispatchInfoNoWeak(Kelda_Context *ctx, int kind, Edr *doc, intptr_t value) {
  return dispatchInfo(ctx, kind, doc, value, false);
}

// Takes over message, which must come from event memory: it is freed here if the event cannot be
// made, and with the event otherwise.
int Edr_Event_dispatchErrorActual(Edr *doc, Kelda_Context *ctx, int32_t category, intptr_t value,
                                  uint16_t *message) {
  Edr_ErrorEvent *p = (Edr_ErrorEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  Event *e = p == nullptr ? nullptr : makeEvent(Event_Type_Error, p, nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    Event_Mem_free(nullptr, message);
    return Error_OutOfMemory;
  }
  p->category = category;
  p->value = value;
  p->message = message;
  p->weak = newWeak(doc);
  return send(ctx, e);
}

int Edr_Event_dispatchRequest(Kelda_Context *ctx, const Edr_RequestEvent *request, Edr *doc) {
  if (request == nullptr) return Error_MissingArgument;
  Edr_RequestEvent *p = (Edr_RequestEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  Event *e = p == nullptr ? nullptr
                          : makeEvent(Event_Type_Request, p,
                                      request->kind == Edr_Request_Input ? Edr_Event_compareInputRequest : nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    return Error_OutOfMemory;
  }
  *p = *request;
  // The event's weak reference: a new one for kinds that hold it; for an
  // object request a temporary one that takeRequestRefs turns into the hold.
  Edr_WeakRef made = newWeak(doc);
  p->weak = made;
  int err;
  if (p->kind == Edr_Request_Input) {
    // The caller's texts are taken over as they are.
    err = 0;
    addWeak(p->weak);
  } else {
    err = takeRequestRefs(p);
  }
  // For a kind that holds a reference the count goes from 1 at creation to 2 when taken and back
  // to 1 here, which is the event's own. For other kinds, or when an object's document is gone,
  // this drop ends the temporary reference.
  dropWeak(made);
  // Kinds that hold no reference must not keep a pointer that may dangle
  // while the event waits in the queue.
  if (p->kind != Edr_Request_Object && !requestHoldsWeak(p->kind)) p->weak = nullptr;
  if (err != 0) {
    if (p->kind == Edr_Request_Input) {
      p->text = p->text2 = nullptr;
    }
    Event_destroyEvent(e);
    return err;
  }
  return send(ctx, e);
}

int Edr_Event_dispatchDocument(Edr *doc, const Edr_DomEvent *record) {
  if (record == nullptr || doc == nullptr) return Error_MissingArgument;
  Edr_DomEvent *p = (Edr_DomEvent *)Event_Mem_malloc(nullptr, sizeof *p);
  Event *e = p == nullptr ? nullptr : makeEvent(Event_Type_Document, p, nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    return Error_OutOfMemory;
  }
  *p = *record;
  // A document with its own event queue gets its events there; the others go through the context's
  // queue.
  if (doc->domEvents != nullptr) return Event_dispatch(doc->domEvents, e);
  return send(doc->context, e);
}

// Takes over target, loadData and the contents of ref, on failure as well as success. The
// Edr_DomRef struct itself stays the caller's, because only its contents are moved into a new
// block; the caller must not destroy those contents afterwards.
int Edr_Event_dispatchTransition(Kelda_Context *ctx, Edr *doc, Url *target, Edr_DomRef *ref, int32_t flags,
                                 Kelda_AgentLoadData *loadData) {
  Edr_TransitionEvent *p = (Edr_TransitionEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  Edr_DomRef *r = (Edr_DomRef *)Event_Mem_malloc(nullptr, sizeof(Edr_DomRef));
  Event *e = p == nullptr || r == nullptr ? nullptr : makeEvent(Event_Type_Transition, p, nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    Event_Mem_free(nullptr, r);
    Url_destroy(target);
    if (ref != nullptr) Edr_destroyDomRef(ref);
    Kelda_AgentLoadData_destroy(&loadData);
    return Error_OutOfMemory;
  }
  if (ref != nullptr)
    *r = *ref;
  else
    Edr_setInvalidDomRef(r);
  p->weak = newWeak(doc);
  if (doc != nullptr) Edr_WeakRef_createForParent(&p->parentWeak, doc);
  p->target = target;
  p->ref = r;
  p->flags = flags;
  p->loadData = loadData;
  return send(ctx, e);
}

int Edr_Event_dispatchThumb(Edr *doc, Kelda_Context *ctx, intptr_t word0, intptr_t word2, intptr_t word3) {
  Edr_ThumbEvent *p = (Edr_ThumbEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  Event *e = p == nullptr ? nullptr : makeEvent(Event_Type_Thumbnail, p, nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    return Error_OutOfMemory;
  }
  p->word0 = word0;
  p->word2 = word2;
  p->word3 = word3;
  p->weak = newWeak(doc);
  return send(ctx, e);
}

// The struct is copied as it stands, so its weak reference and text pass to the event without a
// new count or duplicate. They are released here too when memory runs out; the caller must not use
// them again after passing a record.
int Edr_Event_dispatchScriptRun(Kelda_Context *ctx, const Edr_ScriptRunEvent *run) {
  if (run == nullptr) return Error_MissingArgument;
  Edr_ScriptRunEvent *p = (Edr_ScriptRunEvent *)Event_Mem_calloc(nullptr, 1, sizeof *p);
  Event *e = p == nullptr ? nullptr : makeEvent(Event_Type_ScriptRun, p, nullptr);
  if (e == nullptr) {
    Event_Mem_free(nullptr, p);
    dropWeak(run->weak);
    Event_Mem_free(nullptr, run->text);
    return Error_OutOfMemory;
  }
  *p = *run;
  return send(ctx, e);
}

/* ---- hooks ------------------------------------------------------------------------------------ */

int Edr_Event_copy(Event *source, Event *destination) {
  // Cleared before anything can fail, so a failed copy never shares the source's payload;
  // Edr_Event_destroy does nothing for a null payload.
  destination->payload = nullptr;
  void *src = source->payload;
  if (src == nullptr) return 0;
  switch (source->type) {
  case Event_Type_Error: {
    const Edr_ErrorEvent *s = (const Edr_ErrorEvent *)src;
    Edr_ErrorEvent *d = (Edr_ErrorEvent *)Event_Mem_malloc(nullptr, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    *d = *s;
    d->message = dupText(s->message);
    if (s->message != nullptr && d->message == nullptr) {
      Event_Mem_free(nullptr, d);
      return Error_OutOfMemory;
    }
    // The copy shares the same weak reference and adds a count, taken after the last step that can
    // fail, so the error path above has no reference to give back.
    addWeak(d->weak);
    destination->payload = d;
    return 0;
  }
  case Event_Type_Information: {
    Edr_InfoEvent *d = (Edr_InfoEvent *)Event_Mem_malloc(nullptr, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    *d = *(const Edr_InfoEvent *)src;
    addWeak(d->weak);
    destination->payload = d;
    return 0;
  }
  case Event_Type_Thumbnail: {
    Edr_ThumbEvent *d = (Edr_ThumbEvent *)Event_Mem_malloc(nullptr, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    *d = *(const Edr_ThumbEvent *)src;
    addWeak(d->weak);
    destination->payload = d;
    return 0;
  }
  case Event_Type_Request: {
    Edr_RequestEvent *d = (Edr_RequestEvent *)Event_Mem_malloc(nullptr, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    *d = *(const Edr_RequestEvent *)src;
    int err = takeRequestRefs(d);
    if (err != 0) {
      Event_Mem_free(nullptr, d);
      return err;
    }
    destination->payload = d;
    return 0;
  }
  case Event_Type_Document: {
    const Edr_DomEvent *s = (const Edr_DomEvent *)src;
    Edr_DomEvent *d = (Edr_DomEvent *)Event_Mem_malloc(nullptr, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    *d = *s;
    if (keyUpOwnsBlock(s)) {
      // The copy owns its own block, so each event frees one.
      // Event memory keeps each block's total size, header included, in the
      // pointer-sized word before it.
      const unsigned char *old = (const unsigned char *)s->word[4];
      // The stored total includes the header word, which is taken off again: with 8-byte pointers,
      // a stored 48 means 40 bytes to copy. The block must therefore come from event memory, as
      // any other pointer has no such word before it.
      size_t size = *(const size_t *)(old - sizeof(void *)) - sizeof(void *);
      unsigned char *block = (unsigned char *)Event_Mem_malloc(nullptr, size);
      if (block == nullptr) {
        Event_Mem_free(nullptr, d);
        return Error_OutOfMemory;
      }
      for (size_t i = 0; i < size; i++) block[i] = old[i];
      d->word[4] = (intptr_t)block;
    }
    destination->payload = d;
    return 0;
  }
  case Event_Type_Transition: {
    const Edr_TransitionEvent *s = (const Edr_TransitionEvent *)src;
    // Zeroed memory matters here: the shared error path passes target and loadData to their
    // destroy functions even if the copy failed before reaching them.
    Edr_TransitionEvent *d = (Edr_TransitionEvent *)Event_Mem_calloc(nullptr, 1, sizeof *d);
    Edr_DomRef *r = (Edr_DomRef *)Event_Mem_malloc(nullptr, sizeof(Edr_DomRef));
    int err = d == nullptr || r == nullptr ? Error_OutOfMemory : 0;
    if (err == 0 && s->target != nullptr && (d->target = Url_copy(s->target)) == nullptr) err = Error_OutOfMemory;
    // Load data that has no copy function cannot be duplicated, and is reported as out of memory
    // just like a copy that failed.
    if (err == 0 && s->loadData != nullptr &&
        (d->loadData = s->loadData->copy == nullptr ? nullptr : s->loadData->copy(s->loadData)) == nullptr)
      err = Error_OutOfMemory;
    if (err == 0) err = Edr_copyDomRef(s->ref, r);
    if (err != 0) {
      if (d != nullptr) {
        Url_destroy(d->target);
        Kelda_AgentLoadData_destroy(&d->loadData);
      }
      Event_Mem_free(nullptr, r);
      Event_Mem_free(nullptr, d);
      return err;
    }
    d->ref = r;
    // The weak references are set only once nothing can fail any more, so the error path does not
    // have to drop them.
    d->weak = s->weak;
    d->parentWeak = s->parentWeak;
    addWeak(d->weak);
    addWeak(d->parentWeak);
    d->flags = s->flags;
    d->word = s->word;
    destination->payload = d;
    return 0;
  }
  case Event_Type_ScriptRun: {
    const Edr_ScriptRunEvent *s = (const Edr_ScriptRunEvent *)src;
    Edr_ScriptRunEvent *d = (Edr_ScriptRunEvent *)Event_Mem_calloc(nullptr, 1, sizeof *d);
    if (d == nullptr) return Error_OutOfMemory;
    d->text = dupText(s->text);
    if (s->text != nullptr && d->text == nullptr) {
      Event_Mem_free(nullptr, d);
      return Error_OutOfMemory;
    }
    d->weak = s->weak;
    addWeak(d->weak);
    d->word2 = s->word2;
    destination->payload = d;
    return 0;
  }
  default:
    return 0;
  }
}

void Edr_Event_destroy(Event *event, void *dataWord) {
  (void)dataWord;
  void *p = event->payload;
  // Detached before the parts are freed, so a second call on the same event finds null and
  // returns.
  event->payload = nullptr;
  if (p == nullptr) return;
  switch (event->type) {
  case Event_Type_Error:
    dropWeak(((Edr_ErrorEvent *)p)->weak);
    Event_Mem_free(nullptr, ((Edr_ErrorEvent *)p)->message);
    break;
  case Event_Type_Information:
    dropWeak(((Edr_InfoEvent *)p)->weak);
    break;
  case Event_Type_Thumbnail:
    dropWeak(((Edr_ThumbEvent *)p)->weak);
    break;
  case Event_Type_Request:
    destroyRequest((Edr_RequestEvent *)p);
    // Returns instead of breaking because destroyRequest has already freed the payload; the shared
    // free at the end would free it twice.
    return;
  case Event_Type_Document:
    if (keyUpOwnsBlock((Edr_DomEvent *)p)) Event_Mem_free(nullptr, (void *)((Edr_DomEvent *)p)->word[4]);
    break;
  case Event_Type_Transition: {
    Edr_TransitionEvent *t = (Edr_TransitionEvent *)p;
    dropWeak(t->weak);
    dropWeak(t->parentWeak);
    Url_destroy(t->target);
    Kelda_AgentLoadData_destroy(&t->loadData);
    if (t->ref != nullptr) {
      // This releases what the reference holds; the struct is a separate block from the dispatcher
      // or the copy and needs its own free.
      Edr_destroyDomRef(t->ref);
      Event_Mem_free(nullptr, t->ref);
    }
    break;
  }
  case Event_Type_ScriptRun:
    dropWeak(((Edr_ScriptRunEvent *)p)->weak);
    Event_Mem_free(nullptr, ((Edr_ScriptRunEvent *)p)->text);
    break;
  default:
    break;
  }
  Event_Mem_free(nullptr, p);
}

// Matches on kind and document address only. Two kind 48 events for one document match even if
// their values differ, so kinds that use this hook must not rely on each value arriving.
int Edr_Event_compare(Event *newEvent, Event *queued) {
  if (queued->type != Event_Type_Information || newEvent->type != Event_Type_Information) return 0;
  const Edr_InfoEvent *a = (const Edr_InfoEvent *)newEvent->payload;
  const Edr_InfoEvent *b = (const Edr_InfoEvent *)queued->payload;
  return a != nullptr && b != nullptr && a->kind == b->kind && a->doc == b->doc;
}

// Any two input requests match, whatever their texts or documents; other request kinds never do.
int Edr_Event_compareInputRequest(Event *newEvent, Event *queued) {
  if (queued->type != Event_Type_Request || newEvent->type != Event_Type_Request) return 0;
  const Edr_RequestEvent *a = (const Edr_RequestEvent *)newEvent->payload;
  const Edr_RequestEvent *b = (const Edr_RequestEvent *)queued->payload;
  return a != nullptr && b != nullptr && a->kind == Edr_Request_Input && b->kind == Edr_Request_Input;
}

/* ---- questions to the user ------------------------------------------------------------------ */

namespace {

void destroyConfirm(ConfirmEvent *c) {
  Edr_ConfirmRecord *r = (Edr_ConfirmRecord *)c->word[0];
  // Clearing the word first makes a repeated call harmless, and covers an event whose copy failed
  // and left no record.
  c->word[0] = nullptr;
  if (r == nullptr) return;
  Event_Mem_free(nullptr, r->text1);
  if (r->kind == 1) Event_Mem_free(nullptr, r->text2);
  dropWeak(r->weak);
  Event_Mem_free(nullptr, r);
}

// The event's own copy of the sender's record (in word 4).
int copyConfirm(const ConfirmEvent *sender, ConfirmEvent *c) {
  const Edr_ConfirmRecord *s = (const Edr_ConfirmRecord *)sender->word[0];
  // Cleared at once so that a failure below cannot leave the event pointing at the sender's
  // record, which destroyConfirm would then free.
  c->word[0] = nullptr;
  if (s == nullptr) return 0;
  // The answer field is not copied and starts as zero; the reply goes to the sender's record
  // through the event's answer pointer.
  Edr_ConfirmRecord *d = (Edr_ConfirmRecord *)Event_Mem_calloc(nullptr, 1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->kind = s->kind;
  d->word = s->word;
  d->text1 = s->text1 == nullptr ? nullptr : Event_Mem_strdup(nullptr, s->text1);
  if (s->text1 != nullptr && d->text1 == nullptr) {
    Event_Mem_free(nullptr, d);
    return Error_OutOfMemory;
  }
  if (s->kind == 1 && s->text2 != nullptr) {
    d->text2 = Event_Mem_strdup(nullptr, s->text2);
    if (d->text2 == nullptr) {
      Event_Mem_free(nullptr, d->text1);
      Event_Mem_free(nullptr, d);
      return Error_OutOfMemory;
    }
  }
  d->weak = s->weak;
  addWeak(d->weak);
  c->word[0] = d;
  return 0;
}

} // namespace

// The record stays the caller's, along with its texts. Its weak field is overwritten on entry and
// null on return, so a reference stored there beforehand would be lost.
int Edr_Event_dispatchEdrConfirm(Edr *doc, Kelda_Context *ctx, Edr_ConfirmRecord *record) {
  if (record == nullptr) return Error_MissingArgument;
  if (ctx == nullptr || ctx->events == nullptr) return Error_MissingArgument;
  record->weak = newWeak(doc);
  ConfirmEvent c = {};
  c.kind = 5;
  c.identifier = nullptr;
  // Points into the caller's record, which must stay in place for as long as an answer can be
  // written.
  c.answer = &record->answer;
  c.word[0] = record;
  // The casts to void * hide the signatures from the compiler, so changing the parameters of
  // either function would give no error here.
  c.word[2] = (void *)destroyConfirm;
  c.word[3] = (void *)copyConfirm;
  int err = Event_dispatchConfirm(ctx->events, &c);
  // Ends only the sender's reference; a copy made by copyConfirm has added its own count and keeps
  // the weak reference valid.
  dropWeak(record->weak);
  record->weak = nullptr;
  return err;
}
