#include "libraries/platform/event/event_notify.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

/* ---- notify ------------------------------------------------------------------------- */

namespace {

// The owned text words of a notify kind, as indexes into word[] (word n is
// word[n - 1]); -1 ends the list.
const int *notifyTexts(int kind) {
  static const int none[] = {-1};
  static const int w4[] = {3, -1};
  static const int w3[] = {2, -1};
  static const int w2w3[] = {1, 2, -1};
  static const int w2[] = {1, -1};
  switch (kind) {
  case 0: return w4;
  case 1: case 3: case 4: case 5: case 6: case 8: return w3;
  case 2: return w2w3;
  case 7: return w2;
  default: return none;
  }
}

void freeNotify(NotifyEvent *n) {
  if (n == nullptr) return;
  for (const int *i = notifyTexts(n->kind); *i >= 0; i++) Pal_Mem_free(n->word[*i]);
  Pal_Mem_free(n);
}

// A payload of its own: the words, with the kind's texts duplicated.
NotifyEvent *copyNotify(const NotifyEvent *source) {
  NotifyEvent *n = (NotifyEvent *)Pal_Mem_malloc(sizeof *n);
  if (n == nullptr) return nullptr;
  *n = *source;
  const int *texts = notifyTexts(n->kind);
  for (const int *i = texts; *i >= 0; i++) n->word[*i] = nullptr;
  for (const int *i = texts; *i >= 0; i++) {
    const char *text = (const char *)source->word[*i];
    if (text == nullptr) continue;
    n->word[*i] = Ustring_strdup(text);
    if (n->word[*i] == nullptr) {
      freeNotify(n);
      return nullptr;
    }
  }
  return n;
}

} // namespace

int Event_dispatchNotify(Event_Context *ec, const NotifyEvent *notify) {
  if (ec == nullptr || notify == nullptr) return Error_MissingArgument;
  Event *e = (Event *)Event_Mem_calloc(nullptr, 1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  NotifyEvent *payload = copyNotify(notify);
  if (payload == nullptr) {
    Event_Mem_free(nullptr, e);
    return Error_OutOfMemory;
  }
  e->type = Event_Type_Notify;
  e->destroy = NotifyEvent_destroy;
  e->copy = NotifyEvent_copy;
  e->payload = payload;
  return Event_dispatch(ec, e);
}

int NotifyEvent_copy(Event *source, Event *destination) {
  NotifyEvent *payload = copyNotify((const NotifyEvent *)source->payload);
  if (payload == nullptr) return Error_OutOfMemory;
  destination->payload = payload;
  return 0;
}

void NotifyEvent_destroy(Event *event, void *) {
  freeNotify((NotifyEvent *)event->payload);
  event->payload = nullptr;
}

/* ---- confirmation ------------------------------------------------------------------- */

namespace {

// Text words of a confirmation kind duplicated at dispatch (indexes into
// word[]: word n is word[n - 4]); -1 ends the list.
const int *confirmTexts(int kind) {
  static const int none[] = {-1};
  static const int k0[] = {2, 3, 4, -1};
  static const int k1[] = {0, 1, -1};
  static const int k2[] = {1, -1};
  switch (kind) {
  case 0: return k0;
  case 1: return k1;
  case 2: return k2;
  default: return none;
  }
}

// The slot word of kinds 2 and 4, or null.
void **resultSlotWord(ConfirmEvent *c) {
  if (c->kind == 2) return &c->word[2];
  if (c->kind == 4) return &c->word[0];
  return nullptr;
}

// Frees the kind's texts, or calls the kind-5 destroy function.
void releaseKindData(ConfirmEvent *c) {
  for (const int *i = confirmTexts(c->kind); *i >= 0; i++) {
    Pal_Mem_free(c->word[*i]);
    c->word[*i] = nullptr;
  }
  if (c->kind == 5 && c->word[2] != nullptr) ((ConfirmEvent_DestroyFn)c->word[2])(c);
}

// Duplicates the kind's texts (or runs the kind-5 copy function) into c,
// whose words are still the sender's. 0, 1, 16 or the copy function's code;
// on failure nothing is left to release.
int copyKindData(const ConfirmEvent *sender, ConfirmEvent *c) {
  const int *texts = confirmTexts(c->kind);
  for (const int *i = texts; *i >= 0; i++) c->word[*i] = nullptr;
  for (const int *i = texts; *i >= 0; i++) {
    const char *text = (const char *)sender->word[*i];
    if (text == nullptr) {
      if (c->kind != 1) continue;
      releaseKindData(c);
      return Error_MissingArgument; // both texts of kind 1 are required
    }
    c->word[*i] = Ustring_strdup(text);
    if (c->word[*i] == nullptr) {
      releaseKindData(c);
      return Error_OutOfMemory;
    }
  }
  if (c->kind == 5 && c->word[3] != nullptr) return ((ConfirmEvent_CopyFn)c->word[3])(sender, c);
  return 0;
}

void teardown(ConfirmEvent_Sync *s) {
  Pal_Thread_doMutexLock(&s->handover); // a waking sender still reading the answer
  Pal_Thread_semaphoreDestroy(&s->done);
  Pal_Thread_doMutexUnlock(&s->handover);
  Pal_Thread_doMutexDestroy(&s->handover);
  Pal_Thread_doMutexDestroy(&s->refMutex);
  Pal_Mem_free(s->resultText);
  Pal_Mem_free(s);
}

// Drops one reference; true when it was the last.
bool dropReference(ConfirmEvent_Sync *s) {
  Pal_Thread_doMutexLock(&s->refMutex);
  bool last = --s->refs == 0;
  Pal_Thread_doMutexUnlock(&s->refMutex);
  return last;
}

ConfirmEvent_Sync *makeSync(Kelda_Context *ctx, int answer) {
  ConfirmEvent_Sync *s = (ConfirmEvent_Sync *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return nullptr;
  if (Pal_Thread_mutexInit(ctx, &s->refMutex) != 0 || Pal_Thread_mutexInit(ctx, &s->handover) != 0 ||
      Pal_Thread_semaphoreInit(ctx, &s->done, 0, 1) != 0) {
    Pal_Mem_free(s);
    return nullptr;
  }
  s->refs = 1;
  s->answer = answer;
  return s;
}

} // namespace

int Event_dispatchConfirm(Event_Context *ec, const ConfirmEvent *confirm) {
  if (ec == nullptr || confirm == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = Pal_Thread_context(nullptr);
  Event *e = (Event *)Event_Mem_calloc(nullptr, 1, sizeof *e);
  ConfirmEvent *payload = (ConfirmEvent *)Pal_Mem_malloc(sizeof *payload);
  ConfirmEvent_Sync *sync =
      makeSync(ctx, confirm->answer != nullptr ? *confirm->answer : 0);
  int rc = e != nullptr && payload != nullptr && sync != nullptr ? 0 : Error_OutOfMemory;
  if (rc == 0) {
    *payload = *confirm;
    payload->sync = sync;
    rc = copyKindData(confirm, payload);
  }
  if (rc != 0) {
    if (sync != nullptr) teardown(sync);
    Pal_Mem_free(payload);
    Event_Mem_free(nullptr, e);
    return rc;
  }
  // The snapshot releases the kind's data should the sender hold the last
  // reference; the event's payload answers into the rendezvous.
  ConfirmEvent snapshot = *payload;
  payload->answer = &sync->answer;
  char **senderSlot = nullptr;
  if (void **slot = resultSlotWord(payload)) {
    senderSlot = (char **)*slot;
    *slot = &sync->resultText;
  }
  e->type = Event_Type_Confirmation;
  e->destroy = ConfirmEvent_destroy;
  e->copy = ConfirmEvent_copy;
  e->payload = payload;
  sync->refs++; // the sender's and the event's
  rc = Event_dispatch(ec, e);

  Pal_Thread_doMutexLock(&sync->handover);
  bool last = dropReference(sync);
  if (!last) rc = Pal_Thread_semaphoreWaitInterruptible(&sync->done);
  if (rc == 0) {
    if (confirm->answer != nullptr) *confirm->answer = sync->answer;
    if (sync->resultText != nullptr && senderSlot != nullptr) {
      *senderSlot = sync->resultText; // the sender owns it from now on
      sync->resultText = nullptr;
    }
  }
  Pal_Thread_doMutexUnlock(&sync->handover);
  if (last) {
    releaseKindData(&snapshot);
    teardown(sync);
  }
  return rc;
}

int ConfirmEvent_copy(Event *source, Event *destination) {
  const ConfirmEvent *from = (const ConfirmEvent *)source->payload;
  ConfirmEvent *payload = (ConfirmEvent *)Pal_Mem_malloc(sizeof *payload);
  if (payload == nullptr) return Error_OutOfMemory;
  *payload = *from;
  Pal_Thread_doMutexLock(&from->sync->refMutex);
  from->sync->refs++;
  Pal_Thread_doMutexUnlock(&from->sync->refMutex);
  destination->payload = payload;
  return 0;
}

void ConfirmEvent_destroy(Event *event, void *) {
  ConfirmEvent *payload = (ConfirmEvent *)event->payload;
  if (payload == nullptr) return;
  ConfirmEvent_Sync *sync = payload->sync;
  if (dropReference(sync)) {
    // The sender has let go of its reference: it waits, or has gone.
    Pal_Thread_semaphoreSignal(&sync->done);
    releaseKindData(payload);
    teardown(sync);
  }
  Pal_Mem_free(payload);
  event->payload = nullptr;
}

/* ---- authentication ----------------------------------------------------------------- */

int Event_dispatchAuth(Event_Context *ec, void *const words[2], Event_DestroyFn destroy,
                       Event_CopyFn copy) {
  if (ec == nullptr || words == nullptr) return Error_MissingArgument;
  Event *e = (Event *)Event_Mem_calloc(nullptr, 1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  void **payload = (void **)Event_Mem_malloc(nullptr, 2 * sizeof(void *));
  if (payload == nullptr) {
    Event_Mem_free(nullptr, e);
    return Error_OutOfMemory;
  }
  payload[0] = words[0];
  payload[1] = words[1];
  e->type = Event_Type_Authentication;
  e->destroy = destroy;
  e->copy = copy;
  e->payload = payload;
  if (copy != nullptr) {
    int rc = copy(e, nullptr);
    if (rc != 0) {
      Event_Mem_free(nullptr, payload);
      Event_Mem_free(nullptr, e);
      return rc;
    }
  }
  return Event_dispatch(ec, e);
}
