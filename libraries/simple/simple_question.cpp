// Questions engine events put to the user: a text for an input request
// and a document's password. Each is put to the host without blocking,
// while a nested event loop keeps the core thread running (without the
// component lock, at whatever depth it was held); the answer, or the end of
// the request without one, stops the loop.
//
// The asker and the request share a waiting record, counted: the request
// may end on the broker's worker after the asker has returned, or before
// the asker's loop has started. The loop is always stopped on the core
// thread, by a custom event, and only while it runs. Once the loop has
// ended the document slot is looked up again by its weak reference: events
// handled meanwhile may have closed it.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

struct Waiting {
  int refs;     // the asker's, the request's and one per queued stop
  int answered; // the answer (or the request's end) has come
  int looping;  // the asker's loop runs (core thread only)
  Quarel_Context *core;
  char *text;   // the answer, engine heap
};

// Frees a text that may be a password, zeroing it first.
void freeSecret(char *text) {
  if (text == nullptr) return;
  for (char *p = text; *p != '\0'; p++) *(volatile char *)p = 0;
  Pal_Mem_free(text);
}

Waiting *waitingCreate(Quarel_Context *core) {
  auto *w = (Waiting *)Pal_Mem_calloc(1, sizeof(Waiting));
  if (w == nullptr) return nullptr;
  w->refs = 2;
  w->core = core;
  return w;
}

void waitingRelease(Waiting *w) {
  if (w == nullptr || __atomic_sub_fetch(&w->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
  freeSecret(w->text);
  Pal_Mem_free(w);
}

void stopOnCore(Quarel_Context *core, void *data) {
  auto *w = (Waiting *)data;
  if (w->looping) {
    w->looping = 0;
    OsHooks_stopEventLoop(core->keldaContext);
  }
  waitingRelease(w);
}

void dropStop(OsHooks_CoreEvent *record) { waitingRelease((Waiting *)record->data[1]); }

// Once only: marks the record answered and has the loop stopped.
void finish(Waiting *w) {
  if (__atomic_exchange_n(&w->answered, 1, __ATOMIC_ACQ_REL) != 0) return;
  __atomic_add_fetch(&w->refs, 1, __ATOMIC_ACQ_REL);
  if (OsHooks_queueCustomEvent(w->core, stopOnCore, w, dropStop) != 0) {
    Error_setIgnoreErrOom();
    waitingRelease(w);
  }
}

// Runs the nested loop until the record is answered. 0, or the loop's
// result when it could not run.
int waitFor(Waiting *w) {
  if (__atomic_load_n(&w->answered, __ATOMIC_ACQUIRE)) return 0;
  w->looping = 1;
  int result = 0;
  while (w->looping && result == 0) result = OsHooks_startEventLoopCompLock(w->core->keldaContext);
  w->looping = 0;
  return result;
}

// The request a non-blocking question returns belongs to the worker that
// puts it and to whoever answers it later; the asker takes a reference of
// its own before it lets another thread run, so that the request it may
// withdraw cannot be freed under it, and withdrawing drops only that one.
void holdRequest(QuarelUserRequest_Request *request) { CommonUserRequest_claimReference(request); }

// Lets go of the asker's reference: a question whose wait was cut short
// before its answer came is withdrawn.
void endRequest(Quarel_Context *core, QuarelUserRequest_Request *request, Waiting *w, int waited) {
  if (request == nullptr) return;
  if (waited != 0 && !__atomic_load_n(&w->answered, __ATOMIC_ACQUIRE))
    CommonUserRequest_requestTerminate(core, request);
  else
    CommonUserRequest_releaseReference(request);
}

/* ---- a text for an input request ----------------------------------------------------- */

// The host record first: the host sees a QuarelUserRequest_String.
struct StringRequest {
  QuarelUserRequest_String host;
  char *defaultText;
  char *specification;
  char *answer; // copied out of the host's memory
};

void stringRequestCopyFn(void *requestData, QuarelUserRequest_Request *request, void *) {
  auto *r = (StringRequest *)requestData;
  if (r == nullptr || request->result != QuarelUserRequest_Result_Accepted || r->host.string == nullptr) return;
  freeSecret(r->answer);
  r->answer = Ustring_strdup(r->host.string);
  if (r->answer == nullptr) Error_setIgnoreErrOom();
}

void reqInputOnCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *w = (Waiting *)userData;
  auto *r = (StringRequest *)request->requestData;
  if (request->result == QuarelUserRequest_Result_Accepted && r != nullptr) {
    // A deferred answer was copied out; a preset one stands in the record.
    const char *text = r->answer != nullptr ? r->answer : r->host.string;
    if (text != nullptr && w->text == nullptr) {
      w->text = Ustring_strdup(text);
      if (w->text == nullptr) Error_setIgnoreErrOom();
    }
  }
  finish(w);
}

void destroyStringRequestData(void *requestData, void *userData) {
  auto *w = (Waiting *)userData;
  auto *r = (StringRequest *)requestData;
  if (r != nullptr) {
    Pal_Mem_free(r->defaultText);
    Pal_Mem_free(r->specification);
    freeSecret(r->answer);
    Pal_Mem_free(r);
  }
  if (w != nullptr) {
    finish(w);
    waitingRelease(w);
  }
}

char *to8(const uint16_t *text) {
  if (text == nullptr) return nullptr;
  char *out = nullptr;
  if (Uconv_fromUnicode(text, &out, Uconv_Encoding_Utf8, nullptr) != 0) return nullptr;
  return out;
}

// The answer goes to the document's focused object as a key down, press
// and up, each carrying the text.
void sendText(Edr *doc, const char *text) {
  uint16_t *wide = nullptr;
  if (Uconv_toUnicode(text, &wide, Uconv_Encoding_Utf8, nullptr) != 0) {
    Error_setIgnoreErrOom();
    return;
  }
  static const intptr_t Types[] = {12, 13, 14};
  for (intptr_t type : Types) {
    uint16_t *copy = ustrdup(wide);
    if (copy == nullptr) {
      Error_setIgnoreErrOom();
      break;
    }
    intptr_t event[Edr_ObjEvent_Words] = {1, type, 0, (intptr_t)copy};
    int err = Edr_Focus_sendEventWords(doc, event);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    Pal_Mem_free(copy);
  }
  Pal_Mem_free(wide);
}

} // namespace

void SimpleApp_processInputRequest(SimpleLib *lib, const Edr_RequestEvent *e) {
  if (lib == nullptr || e == nullptr || e->kind != Edr_Request_Input) return;
  Edr_WeakRef weak = e->weak;
  SimpleDocument *doc = weak != nullptr ? SimpleDocument_fromWeakEdr(lib, weak) : nullptr;
  if (doc == nullptr) return;
  auto *r = (StringRequest *)Pal_Mem_calloc(1, sizeof(StringRequest));
  Waiting *w = r != nullptr ? waitingCreate(lib->core) : nullptr;
  if (w == nullptr) {
    Pal_Mem_free(r);
    Error_setIgnoreErrOom();
    return;
  }
  intptr_t flags = (intptr_t)e->obj;
  r->defaultText = to8(e->text);
  r->host.type = QuarelUserRequest_StringType_Common;
  r->host.stringDefault = r->defaultText;
  r->host.maxChar = (int)e->word4;
  r->host.multiline = (flags & 4) != 0;
  r->host.secret = (flags & 1) != 0;
  if (e->textCount == 1) {
    r->specification = to8(e->text2);
    r->host.format.type = QuarelUserRequest_FormatSpec_WCss;
    r->host.format.data.required = e->word6 == 1   ? QuarelUserRequest_InputRequired_False
                                   : e->word6 == 2 ? QuarelUserRequest_InputRequired_True
                                                   : QuarelUserRequest_InputRequired_NotSpecified;
    r->host.format.data.specification = r->specification;
  } else {
    r->host.format.type = QuarelUserRequest_FormatSpec_None;
  }
  Quarel_Context *core = lib->core;
  QuarelUserRequest_Request *request = CommonUserRequest_requestNonBlock(
      core, (Quarel_View *)SimpleDocument_toQuarelView(doc), QuarelUserRequest_Type_String, r, stringRequestCopyFn,
      destroyStringRequestData, reqInputOnCallbackFn, w);
  holdRequest(request);
  int waited = waitFor(w);
  endRequest(core, request, w, waited);
  // The loop handled other events: the handle and the slot may have gone.
  doc = SimpleContext_self(core) == lib ? SimpleDocument_fromWeakEdr(lib, weak) : nullptr;
  if (doc != nullptr && doc->doc != nullptr && w->text != nullptr) sendText(doc->doc, w->text);
  waitingRelease(w);
}

/* ---- a document's password ---------------------------------------------------------------- */

namespace {

struct PasswordRequest {
  QuarelUserRequest_Password host;
  char *answer; // copied out of the host's memory
};

void passwordRequestCopyFn(void *requestData, QuarelUserRequest_Request *request, void *) {
  auto *r = (PasswordRequest *)requestData;
  if (r == nullptr || request->result != QuarelUserRequest_Result_Accepted || r->host.password == nullptr) return;
  freeSecret(r->answer);
  r->answer = Ustring_strdup(r->host.password);
  if (r->answer == nullptr) Error_setIgnoreErrOom();
}

void reqDocPasswordCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *w = (Waiting *)userData;
  auto *r = (PasswordRequest *)request->requestData;
  if (request->result == QuarelUserRequest_Result_Accepted && r != nullptr) {
    const char *text = r->answer != nullptr ? r->answer : r->host.password;
    if (text != nullptr && w->text == nullptr) {
      w->text = Ustring_strdup(text);
      if (w->text == nullptr) Error_setIgnoreErrOom();
    }
  }
  finish(w);
}

void destroyPasswordRequestData(void *requestData, void *userData) {
  auto *r = (PasswordRequest *)requestData;
  if (r != nullptr) {
    freeSecret(r->answer);
    Pal_Mem_free(r);
  }
  if (auto *w = (Waiting *)userData) {
    finish(w);
    waitingRelease(w);
  }
}

} // namespace

// A confirmation of kind 4: word 4 points at the sender's result-text slot,
// which takes an engine-heap copy of the password; the answer word becomes
// 1 when one was given and stays 0 otherwise.
void SimpleApp_processPasswordQuestion(SimpleLib *lib, ConfirmEvent *c) {
  if (lib == nullptr || c == nullptr || c->kind != 4 || c->answer == nullptr) return;
  *c->answer = 0;
  auto *r = (PasswordRequest *)Pal_Mem_calloc(1, sizeof(PasswordRequest));
  Waiting *w = r != nullptr ? waitingCreate(lib->core) : nullptr;
  if (w == nullptr) {
    Pal_Mem_free(r);
    Error_setIgnoreErrOom();
    return;
  }
  Quarel_Context *core = lib->core; // the loop may destroy the handle
  QuarelUserRequest_Request *request =
      CommonUserRequest_requestNonBlock(core, nullptr, QuarelUserRequest_Type_Document_Password, r,
                                        passwordRequestCopyFn, destroyPasswordRequestData, reqDocPasswordCallbackFn, w);
  holdRequest(request);
  int waited = waitFor(w);
  endRequest(core, request, w, waited);
  auto **slot = (char **)c->word[0];
  if (w->text != nullptr && slot != nullptr) {
    // The sender takes the text over.
    *slot = w->text;
    w->text = nullptr;
    *c->answer = 1;
  }
  waitingRelease(w);
}
