/*
 * Puts requests for a password, a file name, a string or other input to a registered handler or to
 * the host, and brings the answer back to the requester's answer function. Requests are reference
 * counted: a waiting caller, a worker and a queued event own one reference each, and the last
 * release answers Error if nobody has answered, then runs the clean-up. A blocking request is
 * answered on the notifying thread; the others are handled on a worker or the core thread and,
 * unless a preset answers at once, get their answer through a core event. The broker hangs in the
 * core's host slot, so CommonUserRequest_initialise has to come first.
 */
#include "libraries/core/user_request.h"

#include "libraries/core/app_event.h"
#include "libraries/core/core_slot.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"

struct QuarelUserRequest_Internal {
  int32_t refs;
  Pal_Thread_Semaphore answer;
  // Signalled once the answer has been delivered or the request has failed;
  // CommonUserRequest_requestWait sleeps on it.
  Pal_Thread_Semaphore done;
  // Set when the host has not refused the request and its answer is awaited, so that a withdrawal
  // knows to call the host as well.
  int shown;
  // Nonzero when a core event delivers the answer later, 0 when it is given at once on the
  // notifying thread.
  int deferred;
  CommonUserRequest_AnswerFn answerFn;
  void *userData;
  CommonUserRequest_CopyFn copy;
  CommonUserRequest_CleanupFn cleanup;
  void *requestData;
  Quarel_Context *core;
};

// registerOnCore unlinks the old entry before adding a new one, so a type has at most one entry in
// the list.
struct UserRequest_Handler {
  QuarelUserRequest_Type type;
  CommonUserRequest_HandlerFn handler;
  CommonUserRequest_TerminateFn terminate;
  void *userData;
  UserRequest_Handler *next;
};

struct CommonUserRequest {
  // Starts at 1 and is held while a request is with a handler or the host, so these are served one
  // at a time.
  Pal_Thread_Semaphore sem;
  UserRequest_Handler *handlers;
  char *nextString;
  char *nextFileName;
  char *nextPassword;
};

namespace {

Kelda_Context *engine(Quarel_Context *core) { return core == nullptr ? nullptr : core->keldaContext; }

void ignoreOom(int code) { Error_signalOomIfOom(code); }

// Frees a preset, first zeroing it: it may be a password.
void freeSecret(char **text) {
  if (*text == nullptr) return;
  // The volatile writes keep the compiler from dropping stores to memory that is about to be
  // freed.
  for (char *p = *text; *p != '\0'; p++) *(volatile char *)p = 0;
  Pal_Mem_free(*text);
  *text = nullptr;
}

// Returns a request with one reference, owned by the caller, or null after undoing what was built.
// On null the clean-up function has not run, so callers that were given one run it themselves.
QuarelUserRequest_Request *create(Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type,
                                  void *requestData, CommonUserRequest_AnswerFn answer, void *userData,
                                  int deferred, CommonUserRequest_CopyFn copy, CommonUserRequest_CleanupFn cleanup) {
  QuarelUserRequest_Request *r = (QuarelUserRequest_Request *)Pal_Mem_calloc(1, sizeof(QuarelUserRequest_Request));
  QuarelUserRequest_Internal *in = (QuarelUserRequest_Internal *)Pal_Mem_calloc(1, sizeof(QuarelUserRequest_Internal));
  if (r == nullptr || in == nullptr) {
    Pal_Mem_free(r);
    Pal_Mem_free(in);
    return nullptr;
  }
  int err = Pal_Thread_semaphoreInit(engine(core), &in->answer, 0, 1);
  if (err == 0) {
    err = Pal_Thread_semaphoreInit(engine(core), &in->done, 0, 1);
    if (err != 0) Pal_Thread_semaphoreDestroy(&in->answer);
  }
  if (err != 0) {
    ignoreOom(err);
    Pal_Mem_free(r);
    Pal_Mem_free(in);
    return nullptr;
  }
  in->refs = 1;
  in->deferred = deferred;
  in->answerFn = answer;
  in->userData = userData;
  in->copy = copy;
  in->cleanup = cleanup;
  in->requestData = requestData;
  in->core = core;
  r->internal = in;
  r->quarelView = view;
  r->type = type;
  r->requestData = requestData;
  r->result = QuarelUserRequest_Result_Accepted;
  return r;
}

// Calls the answer function once, clearing it first.
void answerOnce(QuarelUserRequest_Request *r, void *value) {
  CommonUserRequest_AnswerFn fn = r->internal->answerFn;
  // Cleared before the call, so an answer function that notifies for the same request again is not
  // called a second time.
  r->internal->answerFn = nullptr;
  if (fn != nullptr) fn(r, r->internal->userData, value);
}

// Wakes a waiter but does not call the answer function; the last release finds it still set and
// calls it with Error.
void fail(QuarelUserRequest_Request *r) {
  r->result = QuarelUserRequest_Result_Error;
  Pal_Thread_semaphoreSignal(&r->internal->done);
}

// The preset slot for type, or null.
char **presetFor(CommonUserRequest *b, QuarelUserRequest_Type type) {
  if (type == QuarelUserRequest_Type_Document_Password) return &b->nextPassword;
  if (type == QuarelUserRequest_Type_ChooseFileName) return &b->nextFileName;
  if (type == QuarelUserRequest_Type_String) return &b->nextString;
  return nullptr;
}

// Puts the preset into the request's answer field, answers and frees it.
void answerFromPreset(QuarelUserRequest_Request *r, char **preset) {
  void *data = r->requestData;
  if (data != nullptr) {
    if (r->type == QuarelUserRequest_Type_Document_Password)
      ((QuarelUserRequest_Password *)data)->password = *preset;
    else if (r->type == QuarelUserRequest_Type_ChooseFileName)
      ((QuarelUserRequest_ChooseFileName *)data)->fileName = *preset;
    else
      ((QuarelUserRequest_String *)data)->string = *preset;
  }
  r->result = QuarelUserRequest_Result_Accepted;
  // The field points to the broker's own copy during this call; an answer function that needs the
  // text later must copy it.
  answerOnce(r, nullptr);
  // requestData is written again here, so the answer function must not free it. The field is
  // emptied before the preset is freed, or it would point to freed memory.
  if (data != nullptr) {
    if (r->type == QuarelUserRequest_Type_Document_Password)
      ((QuarelUserRequest_Password *)data)->password = nullptr;
    else if (r->type == QuarelUserRequest_Type_ChooseFileName)
      ((QuarelUserRequest_ChooseFileName *)data)->fileName = nullptr;
    else
      ((QuarelUserRequest_String *)data)->string = nullptr;
  }
  freeSecret(preset);
}

// Gives the request to the host and sleeps until it is answered. If the host notifies during the
// first call, the semaphore is already signalled and the wait returns at once.
void alienRequest(Quarel_Context *core, QuarelUserRequest_Request *r) {
  AlienUserRequest_request(core->alienContext, r);
  if (r->result == QuarelUserRequest_Result_Error) return;
  r->internal->shown = 1;
  int w = Pal_Thread_semaphoreWaitInterruptible(&r->internal->answer);
  if (w != 0) {
    ignoreOom(w);
    AlienUserRequest_request(core->alienContext, r);
    r->result = QuarelUserRequest_Result_Error;
  }
}

// Uses up one reference on each path. A handler may return without an answer, but must then have
// claimed a reference of its own, because the release at the end may free the request.
void handleRequest(Quarel_Context *core, QuarelUserRequest_Request *r) {
  CommonUserRequest *b = Core_hostSlot(core)->userRequests;
  int w = b == nullptr ? Error_BadArgument : Pal_Thread_semaphoreWaitInterruptible(&b->sem);
  if (w != 0) {
    ignoreOom(w);
    fail(r);
    CommonUserRequest_releaseReference(r);
    return;
  }
  UserRequest_Handler *h = b->handlers;
  while (h != nullptr && h->type != r->type) h = h->next;
  if (h != nullptr)
    h->handler(core, r, h->userData);
  else
    alienRequest(core, r);
  Pal_Thread_semaphoreSignal(&b->sem);
  CommonUserRequest_releaseReference(r);
}

QuarelUserRequest_Request *requestOf(OsHooks_CoreEvent *record) {
  return (QuarelUserRequest_Request *)record->data[1];
}

void queuedHandle(Quarel_Context *core, void *arg) { handleRequest(core, (QuarelUserRequest_Request *)arg); }

// Stands in for queuedHandle or deliverOnCore when the core queue discards their event, and gives
// up the reference that event owned.
void dropQueued(OsHooks_CoreEvent *record) {
  QuarelUserRequest_Request *r = requestOf(record);
  fail(r);
  CommonUserRequest_releaseReference(r);
}

// done is signalled after the answer function, so a waiting requester resumes with its answer
// delivered. For a withdrawn request answerOnce finds no function and does nothing.
void deliverOnCore(Quarel_Context *, void *arg) {
  QuarelUserRequest_Request *r = (QuarelUserRequest_Request *)arg;
  answerOnce(r, nullptr);
  Pal_Thread_semaphoreSignal(&r->internal->done);
  CommonUserRequest_releaseReference(r);
}

struct WorkerRecord {
  Quarel_Context *core;
  QuarelUserRequest_Request *request;
  int started;
};

void workerRun(void *data) {
  WorkerRecord *w = (WorkerRecord *)data;
  // From here on handleRequest drops the reference, so workerCleanup must not drop it again.
  w->started = 1;
  handleRequest(w->core, w->request);
}

void workerCleanup(void *data) {
  WorkerRecord *w = (WorkerRecord *)data;
  if (!w->started) {
    fail(w->request);
    CommonUserRequest_releaseReference(w->request);
  }
  Pal_Mem_free(w);
}

struct Registration {
  int remove;
  UserRequest_Handler entry;
};

void registerOnCore(Quarel_Context *core, void *arg) {
  Registration *reg = (Registration *)arg;
  CommonUserRequest *b = Core_hostSlot(core)->userRequests;
  if (b != nullptr) {
    for (UserRequest_Handler **link = &b->handlers; *link != nullptr; link = &(*link)->next) {
      if ((*link)->type != reg->entry.type) continue;
      UserRequest_Handler *old = *link;
      *link = old->next;
      Pal_Mem_free(old);
      break;
    }
    if (!reg->remove) {
      UserRequest_Handler *h = (UserRequest_Handler *)Pal_Mem_malloc(sizeof(UserRequest_Handler));
      if (h != nullptr) {
        *h = reg->entry;
        h->next = b->handlers;
        b->handlers = h;
      }
    }
  }
  Pal_Mem_free(reg);
}

void dropRegistration(OsHooks_CoreEvent *record) { Pal_Mem_free((void *)record->data[1]); }

int queueRegistration(Quarel_Context *core, Registration *reg) {
  int err = OsHooks_queueCustomEventNoReschedule(core, registerOnCore, reg, dropRegistration);
  if (err != 0) {
    ignoreOom(err);
    return 0;
  }
  return 1;
}

// A null text clears the preset. The copy is made before the old preset is freed, so when copying
// fails the old one stays and Error_OutOfMemory is returned; other paths return 0, also the one
// without a broker.
int setPreset(Quarel_Context *core, char **(*slot)(CommonUserRequest *), const char *text, bool unescape) {
  if (core == nullptr || Core_hostSlot(core)->userRequests == nullptr) return 0;
  char *copy = nullptr;
  if (text != nullptr) {
    copy = Ustring_strdup(text);
    if (copy == nullptr) return Error_OutOfMemory;
    if (unescape) Ustring_Backslash_unescape(copy);
  }
  char **target = slot(Core_hostSlot(core)->userRequests);
  freeSecret(target);
  *target = copy;
  return 0;
}

} // namespace

int CommonUserRequest_initialise(Quarel_Context *core) {
  if (core == nullptr) return 0;
  if (Core_hostSlot(core)->userRequests != nullptr) return 1;
  CommonUserRequest *b = (CommonUserRequest *)Pal_Mem_calloc(1, sizeof(CommonUserRequest));
  if (b == nullptr) {
    ignoreOom(Error_OutOfMemory);
    return 0;
  }
  int err = Pal_Thread_semaphoreInit(engine(core), &b->sem, 1, 1);
  if (err != 0) {
    ignoreOom(err);
    Pal_Mem_free(b);
    return 0;
  }
  Core_hostSlot(core)->userRequests = b;
  return 1;
}

void CommonUserRequest_finalise(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->userRequests == nullptr) return;
  CommonUserRequest *b = Core_hostSlot(core)->userRequests;
  while (b->handlers != nullptr) {
    UserRequest_Handler *next = b->handlers->next;
    Pal_Mem_free(b->handlers);
    b->handlers = next;
  }
  Pal_Thread_semaphoreDestroy(&b->sem);
  freeSecret(&b->nextString);
  freeSecret(&b->nextFileName);
  freeSecret(&b->nextPassword);
  Pal_Mem_free(b);
  Core_hostSlot(core)->userRequests = nullptr;
}

void CommonUserRequest_claimReference(QuarelUserRequest_Request *request) {
  if (request != nullptr) __atomic_add_fetch(&request->internal->refs, 1, __ATOMIC_ACQ_REL);
}

void CommonUserRequest_releaseReference(QuarelUserRequest_Request *request) {
  if (request == nullptr) return;
  QuarelUserRequest_Internal *in = request->internal;
  // Threads may release at the same moment; the atomic count lets just the one that reaches 0 go
  // on to free the request.
  if (__atomic_sub_fetch(&in->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
  // Nobody has answered, so the requester hears Error now, before the clean-up, because the answer
  // function may still read requestData.
  if (in->answerFn != nullptr) {
    request->result = QuarelUserRequest_Result_Error;
    answerOnce(request, nullptr);
  }
  if (in->cleanup != nullptr) in->cleanup(in->requestData, in->userData);
  Pal_Thread_semaphoreDestroy(&in->answer);
  Pal_Thread_semaphoreDestroy(&in->done);
  Pal_Mem_free(in);
  Pal_Mem_free(request);
}

// Tries a preset, then goes straight to the host; registered handlers are not consulted.
int CommonUserRequest_request(Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type,
                              void *requestData, CommonUserRequest_AnswerFn answer, void *userData) {
  if (core == nullptr || Core_hostSlot(core)->userRequests == nullptr) return 0;
  CommonUserRequest *b = Core_hostSlot(core)->userRequests;
  QuarelUserRequest_Request *r = create(core, view, type, requestData, answer, userData, 0, nullptr, nullptr);
  if (r == nullptr) return 0;
  int w = Pal_Thread_semaphoreWaitInterruptible(&b->sem);
  if (w != 0) {
    ignoreOom(w);
    CommonUserRequest_releaseReference(r);
    return 0;
  }
  int result;
  char **preset = presetFor(b, type);
  if (preset != nullptr && *preset != nullptr) {
    answerFromPreset(r, preset);
    result = 1;
  } else {
    alienRequest(core, r);
    result = r->result == QuarelUserRequest_Result_Accepted ? 1 : 0;
  }
  Pal_Thread_semaphoreSignal(&b->sem);
  CommonUserRequest_releaseReference(r);
  return result;
}

// Must not be called on the core thread, which has to run the queued event while this call sleeps.
// Presets are not consulted. A return of 1 means any result but Error, not necessarily Accepted.
int CommonUserRequest_requestWait(Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type,
                                  void *requestData, CommonUserRequest_CopyFn copy,
                                  CommonUserRequest_CleanupFn cleanup, CommonUserRequest_AnswerFn answer,
                                  void *userData) {
  QuarelUserRequest_Request *r =
      core == nullptr ? nullptr : create(core, view, type, requestData, answer, userData, 1, copy, cleanup);
  if (r == nullptr) {
    if (cleanup != nullptr) cleanup(requestData, userData);
    return 0;
  }
  // One reference for this call and one for the event make 2; CommonUserRequest_internalNotify
  // adds a third for the delivery, which deliverOnCore drops.
  CommonUserRequest_claimReference(r);
  int err = OsHooks_queueCustomEventNoReschedule(core, queuedHandle, r, dropQueued);
  if (err != 0) {
    ignoreOom(err);
    r->result = QuarelUserRequest_Result_Error;
    CommonUserRequest_releaseReference(r);
    CommonUserRequest_releaseReference(r);
    return 0;
  }
  int w = Pal_Thread_semaphoreWaitInterruptible(&r->internal->done);
  if (w == 0) {
    // A request that failed (its queued event dropped, its answer not
    // delivered) did not complete.
    int completed = r->result != QuarelUserRequest_Result_Error;
    CommonUserRequest_releaseReference(r);
    return completed;
  }
  ignoreOom(w);
  CommonUserRequest_requestTerminate(core, r);
  return 0;
}

// Null can mean that a preset has already answered, as well as that the request could not start.
// The returned pointer carries no reference: a caller that wants to withdraw the request later
// must claim one before the worker can finish with it.
QuarelUserRequest_Request *CommonUserRequest_requestNonBlock(
    Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type, void *requestData,
    CommonUserRequest_CopyFn copy, CommonUserRequest_CleanupFn cleanup, CommonUserRequest_AnswerFn answer,
    void *userData) {
  QuarelUserRequest_Request *r =
      core == nullptr || Core_hostSlot(core)->userRequests == nullptr
          ? nullptr
          : create(core, view, type, requestData, answer, userData, 1, copy, cleanup);
  if (r == nullptr) {
    if (cleanup != nullptr) cleanup(requestData, userData);
    return nullptr;
  }
  // A preset answers at once, as it does a blocking request, so that the
  // requester still gets its one answer.
  CommonUserRequest *b = Core_hostSlot(core)->userRequests;
  char **preset = presetFor(b, type);
  if (preset != nullptr && *preset != nullptr) {
    answerFromPreset(r, preset);
    CommonUserRequest_releaseReference(r);
    return nullptr;
  }
  // The request's one reference passes to the worker, which drops it once
  // the request has been put to a handler or the host.
  WorkerRecord *w = (WorkerRecord *)Pal_Mem_calloc(1, sizeof(WorkerRecord));
  Worker *job = nullptr;
  int err = Error_OutOfMemory;
  if (w != nullptr) {
    w->core = core;
    w->request = r;
    err = Worker_createInternal(engine(core), &job, 2, workerRun, w, workerCleanup, 4096, "&handleRequestWorker");
    if (err != 0) Pal_Mem_free(w);
  }
  if (err != 0) {
    ignoreOom(err);
    r->result = QuarelUserRequest_Result_Error;
    CommonUserRequest_releaseReference(r);
    return nullptr;
  }
  Worker_detach(job);
  return r;
}

int CommonUserRequest_internalNotify(Quarel_Context *core, QuarelUserRequest_Request *request, void *value) {
  if (request == nullptr || request->internal == nullptr) return 0; // not a request of the broker
  QuarelUserRequest_Internal *in = request->internal;
  if (!in->deferred) {
    // The answer comes before the signal, since the requester it wakes may free the request.
    answerOnce(request, value);
    Pal_Thread_semaphoreSignal(&in->answer);
    return 1;
  }
  // deliverOnCore passes null as the value, so whatever the requester needs from value has to be
  // saved now.
  if (in->copy != nullptr) in->copy(in->requestData, request, value);
  // Claimed for the event, and before the signal: once alienRequest wakes, its caller releases the
  // reference it holds.
  CommonUserRequest_claimReference(request);
  Pal_Thread_semaphoreSignal(&in->answer);
  int err = OsHooks_queueCustomEventNoReschedule(core, deliverOnCore, request, dropQueued);
  if (err != 0) {
    ignoreOom(err);
    // A closed core queue leads here, for instance: a sleeping requester wakes to Error, and the
    // last release makes the answer call.
    fail(request);
    CommonUserRequest_releaseReference(request);
    return 0;
  }
  return 1;
}

int CommonUserRequest_hostNotify(Quarel_Context *core, intptr_t request, intptr_t result, intptr_t, intptr_t,
                                 intptr_t) {
  (void)result; // the host has set it in the request
  return CommonUserRequest_internalNotify(core, (QuarelUserRequest_Request *)request, nullptr);
}

// Gives up the requester's own reference, so the caller must hold one and must not use request
// afterwards.
void CommonUserRequest_requestTerminate(Quarel_Context *core, QuarelUserRequest_Request *request) {
  if (request == nullptr) return;
  QuarelUserRequest_Internal *in = request->internal;
  // Cleared first, so that neither a late delivery nor the release below calls it.
  in->answerFn = nullptr;
  if (in->shown && core != nullptr) {
    AlienUserRequest_request(core->alienContext, request);
    Pal_Thread_semaphoreSignal(&in->answer);
  }
  request->result = QuarelUserRequest_Result_Error;
  CommonUserRequest_releaseReference(request);
}

// A return of 1 means the change is queued, not made; requests handled before registerOnCore runs
// still see the old list.
int CommonUserRequest_registerHandler(Quarel_Context *core, QuarelUserRequest_Type type,
                                      CommonUserRequest_HandlerFn handler, CommonUserRequest_TerminateFn terminate,
                                      void *userData) {
  if (core == nullptr || handler == nullptr || terminate == nullptr) return 0;
  Registration *reg = (Registration *)Pal_Mem_calloc(1, sizeof(Registration));
  if (reg == nullptr) {
    ignoreOom(Error_OutOfMemory);
    return 0;
  }
  reg->entry.type = type;
  reg->entry.handler = handler;
  reg->entry.terminate = terminate;
  reg->entry.userData = userData;
  return queueRegistration(core, reg);
}

// Returns 1 even when the type has no handler, because the list is searched later, on the core
// thread.
int CommonUserRequest_deRegisterHandler(Quarel_Context *core, QuarelUserRequest_Type type) {
  if (core == nullptr) return 0;
  Registration *reg = (Registration *)Pal_Mem_calloc(1, sizeof(Registration));
  if (reg == nullptr) {
    ignoreOom(Error_OutOfMemory);
    return 0;
  }
  reg->remove = 1;
  reg->entry.type = type;
  return queueRegistration(core, reg);
}

int CommonUserRequest_setNextPassword(Quarel_Context *core, const char *text) {
  return setPreset(core, [](CommonUserRequest *b) { return &b->nextPassword; }, text, false);
}

int CommonUserRequest_setNextFileName(Quarel_Context *core, const char *text) {
  return setPreset(core, [](CommonUserRequest *b) { return &b->nextFileName; }, text, false);
}

// Unlike the other two presets, this one is unescaped: the four characters a\tb become a, a tab
// and b.
int CommonUserRequest_setNextString(Quarel_Context *core, const char *text) {
  return setPreset(core, [](CommonUserRequest *b) { return &b->nextString; }, text, true);
}
