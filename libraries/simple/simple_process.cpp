// Engine event processing: a filter copies the engine events the framework
// listens to onto the handle's queue, and the core thread processes them one
// at a time (errors to host errors, information to SimpleApp_handleInformation,
// the translation's go-ahead question to the pending-load machine, the
// other confirmations to questions put to the host, network notifications
// to information events).
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

const int Registered[] = {Event_Type_Error,  Event_Type_Information, Event_Type_Transition, Event_Type_Thumbnail,
                          Event_Type_Request, Event_Type_Confirmation, Event_Type_Notify, Event_Type_Authentication};

// Information kinds the filter queues: 0-4, 6, 9-17, 22, 30, 31, 34-45, 48-50.
bool queuedKind(int kind) {
  if (kind < 0 || kind > 50) return false;
  static const uint64_t mask = 0x1Full | (1ull << 6) | (0x1FFull << 9) | (1ull << 22) | (3ull << 30) |
                               (0xFFFull << 34) | (7ull << 48);
  return (mask >> kind) & 1;
}

void handleEvent(Kelda_Context *, Event *event, void *data, int *) {
  auto *lib = (SimpleLib *)data;
  if (event == nullptr || event->type > Event_Type_Thumbnail || event->type == Event_Type_Document) return;
  // A network question is taken here, before the dispatched event goes:
  // the network layer cancels a question that is still untaken when its
  // event is destroyed, which would happen before a queued copy ran.
  if (event->type == Event_Type_Authentication) {
    SimpleAuth_handleEvent(lib->ctx, event, lib);
    return;
  }
  if (event->type == Event_Type_Information) {
    auto *p = (const Edr_InfoEvent *)event->payload;
    if (p == nullptr || !queuedKind(p->kind)) return;
  }
  if (Simple_EventQ_enqueue(lib, event) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

void sendInfo(SimpleLib *lib, int code, const intptr_t *data) { OsHooks_sendInfoEvent(lib->core, code, (void *)data); }

// engineError is the engine's own code, carried beside the host error so
// that the failure can be said with its reason.
void sendError(SimpleLib *lib, SimpleDocument *doc, int error, int cause, int engineError) {
  QuarelErrorData data = {(Quarel_View *)SimpleDocument_toQuarelView(doc), (QuarelErrorCause)cause, engineError};
  OsHooks_sendErrorEvent(lib->core, error, &data);
}

// Host error, cause and whether the kind ends the load, by error kind;
// error 0 sends none.
struct ErrorRow {
  int error;
  int endsLoad;
};
ErrorRow errorRow(int kind) {
  switch (kind) {
  case 0: return {QuarelDocumentError_AgentMatchFailed, 1};
  case 1:
  case 2: return {QuarelDocumentError_AgentMatchFailedNoData, 1};
  case 3: return {QuarelDocumentError_DocumentTranslationFailed, 1};
  case 4: return {QuarelDocumentError_DocumentPasswordProtected, 0};
  case 5: return {QuarelDocumentError_InternalError, 1};
  case 6: case 7: case 10: case 19: case 20: case 21: case 22: case 23: return {0, 0};
  case 15: return {QuarelError_UnsupportedJSPopup, 0};
  case 16: return {QuarelDocumentError_UnsupportedCharset, 0};
  case 17: return {QuarelError_UploadFileTooLarge, 0};
  case 18: return {QuarelDocumentError_DocumentTranslationFailed, 1};
  // A damaged document whose loader ended what it read: a failed
  // translation as any other damaged document's, the load already ended.
  case 24: return {QuarelDocumentError_DocumentTranslationFailed, 0};
  default: return {QuarelDocumentError_InternalError, 0};
  }
}

void processError(SimpleLib *lib, const Edr_ErrorEvent *e) {
  int kind = e->category;
  // Edit results are reported whatever the document.
  if (kind >= 19 && kind <= 23) {
    static const intptr_t values[] = {0x1004, 0x1002, 0x1000, 0x1005, 0x1001};
    intptr_t d[1] = {values[kind - 19]};
    sendInfo(lib, 0x10018, d);
  }
  SimpleDocument *doc = AppSimple_getSimpleDocFromEvent(lib, e->weak, nullptr);
  if (doc == nullptr) {
    // An external document (one fetched for the host) that failed goes.
    uint32_t id = e->weak != nullptr && lib->tracker != nullptr ? DocTracker_getIdFromWeakEdr(lib->tracker, 1, e->weak) : 0;
    if (id != 0 && DocTracker_getDocInfo(lib->tracker, 1, id) != nullptr)
      Cde_destroyExternalDocument(lib->ctx, (void *)(uintptr_t)id);
    return;
  }
  if (e->weak == nullptr) return;
  int flags = SimpleDocument_getEdrFlags(lib, e->weak);
  if ((flags & DocTracker_Deleting) || !(flags & DocTracker_Main)) return;
  ErrorRow row = errorRow(kind);
  int cause = QuarelErrorCause_Unknown;
  if (kind == 3 && e->value == 1) cause = QuarelErrorCause_OutOfMemory;
  if (kind == 5 && SimpleDocument_checkFlags(doc, SimpleDoc_Stopped)) {
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_SwapFailed);
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_Confirm);
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_Destroyed);
    return;
  }
  if (kind == 7) {
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_PendingFailed);
    return;
  }
  if (kind == 18) SimpleDocument_setFlags(doc, SimpleDoc_KeptError, 1);
  if (row.endsLoad && (flags & DocTracker_Pending)) SimpleDocument_setFlags(doc, SimpleDoc_PendingError, 1);
  // The event's value is the engine's code of the failure (1 when memory
  // ran out, the cause above).
  int engineError = e->value > 0 && e->value <= INT32_MAX ? (int)e->value : 0;
  if (engineError == 0 && cause == QuarelErrorCause_OutOfMemory) engineError = Error_OutOfMemory;
  if (row.error != 0) sendError(lib, doc, row.error, cause, engineError);
}

// The content type of a URL text for a slot (none: embedded content). The
// address the slot shows or is loading is its main document too: a load
// under way has no document of its own yet.
int contentType(SimpleDocument *doc, const char *urlText) {
  if (doc == nullptr || urlText == nullptr) return QuarelContentType_EmbeddedContent;
  Url *url = Url_createFromUtf8(urlText);
  bool own =
      url != nullptr && (Url_cmpEquivalent(url, doc->load->url) || Url_cmpEquivalent(url, doc->load->pendingUrl));
  Url_destroy(url);
  return own ? QuarelContentType_MainDocument : SimpleLib_identifyContentType(doc->doc, urlText);
}

/* ---- confirmations ---------------------------------------------------------------------- */

// Answer functions of the blocking questions. Each runs once, on the thread
// that answers, before the question returns; the answer cell was cleared
// before asking, so anything but an acceptance leaves it refused.

// Accepted: 1.
void confirmCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *cell = (int *)userData;
  if (request->result == QuarelUserRequest_Result_Accepted) *cell = 1;
}

// Accepted with a file name: a copy of the name into the question's
// result-text slot, and 1.
void reqFileSelectCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *c = (ConfirmEvent *)userData;
  auto *r = (const QuarelUserRequest_ChooseFileName *)request->requestData;
  auto **slot = (char **)c->word[2];
  if (request->result != QuarelUserRequest_Result_Accepted || r == nullptr || r->fileName == nullptr ||
      slot == nullptr)
    return;
  char *copy = Ustring_strdup(r->fileName);
  if (copy == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  Pal_Mem_free(*slot);
  *slot = copy;
  *c->answer = 1;
}

// Accepted and not rejected by the host's response: 2 to ignore, else 1.
void reqFileValidateCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *cell = (int *)userData;
  auto *r = (const QuarelUserRequest_ValidateFileName *)request->requestData;
  if (request->result != QuarelUserRequest_Result_Accepted || r == nullptr ||
      r->response == QuarelUserRequest_Validate_Rejected)
    return;
  *cell = r->response == QuarelUserRequest_Validate_Ignore ? 2 : 1;
}

// Puts one question to the host, blocking; the answer function writes the
// cell.
void ask(SimpleLib *lib, void *view, QuarelUserRequest_Type type, void *data, CommonUserRequest_AnswerFn answer,
         void *userData) {
  CommonUserRequest_request(lib->core, (Quarel_View *)view, type, data, answer, userData);
}

// The document model's questions (kind 5): word 4 holds its record, whose
// document must be a slot of this handle. The translation's go-ahead is
// held for the pending-load machine; a referrer and insecure content are
// asked.
void processDocumentConfirm(SimpleLib *lib, Event *event, ConfirmEvent *c) {
  auto *q = (const Edr_ConfirmRecord *)c->word[0];
  if (q == nullptr) return;
  SimpleDocument *doc = SimpleDocument_fromWeakEdr(lib, q->weak);
  if (doc == nullptr) return;
  switch (q->kind) {
  case 0: {
    int flags = SimpleDocument_getEdrFlags(lib, q->weak);
    if (SimpleDocument_checkFlags(doc, SimpleDoc_Busy) && (flags & DocTracker_Main)) {
      SimpleDocument_holdConfirmEvent(doc, event);
      SimpleDocument_handlePendingEvent(doc, SimpleLoad_Confirm);
    }
    break;
  }
  case 1: {
    *c->answer = 0;
    QuarelUserRequest_HttpReferrer r = {q->text1, q->text2};
    ask(lib, c->identifier, QuarelUserRequest_Type_HttpReferrer, &r, confirmCallbackFn, c->answer);
    break;
  }
  case 2: {
    *c->answer = 0;
    QuarelUserRequest_InsecureObjects r = {q->text1};
    ask(lib, c->identifier, QuarelUserRequest_Type_InsecureObjects, &r, confirmCallbackFn, c->answer);
    break;
  }
  default:
    break;
  }
}

void processConfirm(SimpleLib *lib, Event *event) {
  auto *c = (ConfirmEvent *)event->payload;
  if (c == nullptr || c->answer == nullptr) return;
  if (c->kind == 4) {
    SimpleApp_processPasswordQuestion(lib, c);
    return;
  }
  if (c->kind == 5) {
    processDocumentConfirm(lib, event, c);
    return;
  }
  // A question about a view that is not one of this handle's is not ours.
  void *view = c->identifier;
  if (view != nullptr && SimpleDocument_fromQuarelView(lib, view) == nullptr) return;
  switch (c->kind) {
  case 0: {
    *c->answer = 0;
    QuarelUserRequest_Cookie r = {};
    r.name = (const char *)c->word[2];
    r.domain = (const char *)c->word[3];
    r.data = (const char *)c->word[4];
    r.action = c->word[0] != nullptr   ? QuarelUserRequest_Cookie_Send
               : c->word[1] != nullptr ? QuarelUserRequest_Cookie_ReceiveReplace
                                       : QuarelUserRequest_Cookie_Receive;
    r.type = c->word[5] != nullptr ? QuarelUserRequest_Cookie_Javascript : QuarelUserRequest_Cookie_Server;
    ask(lib, view, QuarelUserRequest_Type_Cookie, &r, confirmCallbackFn, c->answer);
    break;
  }
  case 1: {
    *c->answer = 0;
    QuarelUserRequest_Redirect r = {};
    r.sourceUrl = (const char *)c->word[0];
    r.destinationUrl = (const char *)c->word[1];
    r.insecure = c->word[2] != nullptr;
    r.httpStatus = (int)(intptr_t)c->word[3];
    r.postData = c->word[4] != nullptr;
    r.contentType = (QuarelContentType)contentType(
        view != nullptr ? SimpleDocument_fromQuarelView(lib, view) : SimpleDocument_getCurrent(lib), r.sourceUrl);
    ask(lib, view, QuarelUserRequest_Type_Redirect, &r, confirmCallbackFn, c->answer);
    break;
  }
  case 2: {
    *c->answer = 0;
    if (c->word[0] == nullptr) {
      QuarelUserRequest_ChooseFileName r = {(const char *)c->word[1], nullptr};
      ask(lib, view, QuarelUserRequest_Type_ChooseFileName, &r, reqFileSelectCallbackFn, c);
    } else {
      QuarelUserRequest_ValidateFileName r = {(const char *)c->word[1], QuarelUserRequest_Validate_Rejected};
      ask(lib, view, QuarelUserRequest_Type_ValidateFileName, &r, reqFileValidateCallbackFn, c->answer);
    }
    break;
  }
  case 3: {
    *c->answer = 0;
    QuarelUserRequest_FormAutoComplete r = {c->word[0] != nullptr ? QuarelUserRequest_FormAutoComplete_Save
                                                                  : QuarelUserRequest_FormAutoComplete_Fill};
    ask(lib, view, QuarelUserRequest_Type_FormAutoComplete, &r, confirmCallbackFn, c->answer);
    break;
  }
  default:
    break;
  }
}

void processNotify(SimpleLib *lib, const NotifyEvent *n) {
  SimpleDocument *doc = nullptr;
  void *view = n->word[0];
  if (view != nullptr) {
    doc = SimpleDocument_fromQuarelView(lib, view);
    if (doc == nullptr) return;
  } else {
    doc = SimpleDocument_getCurrent(lib);
  }
  intptr_t v = (intptr_t)n->word[1];
  switch (n->kind) {
  case 0: {
    if (n->word[3] == nullptr) return;
    int type = contentType(doc, (const char *)n->word[3]);
    intptr_t d[5] = {(intptr_t)view, v, n->word[2] != nullptr, (intptr_t)n->word[3], type};
    if (doc != nullptr && type == QuarelContentType_MainDocument) doc->statusCode = (int)v;
    if (v != 0) sendInfo(lib, 0x1001A, d);
    break;
  }
  case 1: {
    char *text = nullptr;
    AppSimple_getFileUrl(doc, &text);
    intptr_t d[4] = {(intptr_t)view, v >= 0 && v <= 3 ? 0x10000 + v : 0, (intptr_t)n->word[2], (intptr_t)text};
    sendInfo(lib, 0x1001D, d);
    Pal_Mem_free(text);
    if (v != 1 && doc != nullptr) SimpleDocument_setFlags(doc, SimpleDoc_NetworkStopped, 1);
    break;
  }
  case 2: {
    int type = contentType(doc, (const char *)n->word[1]);
    intptr_t d[6] = {(intptr_t)view, (intptr_t)n->word[1], (intptr_t)n->word[2], type,
                     (intptr_t)n->word[3], (intptr_t)n->word[4]};
    if (doc != nullptr && n->word[2] != nullptr && type == QuarelContentType_MainDocument) {
      if (n->word[4] != nullptr) SimpleDocument_setFlags(doc, SimpleDoc_Redirected, 1);
      Url *url = nullptr;
      if (Url_fromFilename((const char *)n->word[2], &url, 1) == 0)
        SimpleDocument_setUrl(doc, url);
      else
        Error_setIgnoreErrOom();
    }
    sendInfo(lib, 0x1001E, d);
    break;
  }
  case 3: {
    intptr_t d[5] = {(intptr_t)view, v >= 0 && v <= 3 ? 0x10000 + v : 0, (intptr_t)n->word[2],
                     contentType(doc, (const char *)n->word[2]), (intptr_t)n->word[3]};
    sendInfo(lib, 0x1001F, d);
    break;
  }
  case 4: {
    intptr_t d[4] = {(intptr_t)view, v >= 0 && v <= 2 ? 0x10000 + v : 0, (intptr_t)n->word[2],
                     contentType(doc, (const char *)n->word[2])};
    sendInfo(lib, 0x10020, d);
    break;
  }
  case 5: {
    if (v == 0) return;
    intptr_t d[4] = {(intptr_t)view, v >= 1 && v <= 14 ? 0x10000 + v - 1 : 0, (intptr_t)n->word[2],
                     contentType(doc, (const char *)n->word[2])};
    sendInfo(lib, 0x10024, d);
    break;
  }
  case 6: {
    intptr_t d[3] = {(intptr_t)view, v, (intptr_t)n->word[2]};
    sendInfo(lib, 0x10025, d);
    break;
  }
  case 7: {
    intptr_t d[2] = {(intptr_t)view, v};
    sendInfo(lib, 0x1002F, d);
    break;
  }
  case 8: {
    if (v < 0 || v > 3) return;
    if (Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "Quarel_ReducedNotifyNetworkActivity", 0) != 0) {
      if (doc == nullptr || v <= doc->networkStage) return;
      doc->networkStage = (int)v;
    }
    intptr_t d[5] = {(intptr_t)view, v, (intptr_t)n->word[2], contentType(doc, (const char *)n->word[2]),
                     (intptr_t)n->word[3]};
    sendInfo(lib, 0x10030, d);
    break;
  }
  default:
    break;
  }
}

} // namespace

SimpleDocument *AppSimple_getSimpleDocFromEvent(SimpleLib *lib, Edr *weak, Edr *doc) {
  if (weak != nullptr) return SimpleDocument_fromWeakEdr(lib, weak);
  if (doc != nullptr) return SimpleDocument_fromEdr(lib, doc);
  return SimpleDocument_getCurrent(lib);
}

int SimpleLib_processEvent(SimpleLib *lib, Event *event) {
  if (lib == nullptr || event == nullptr) return 0;
  if (lib->tracker != nullptr) DocTracker_handleEvent(lib->tracker, event);
  switch (event->type) {
  case Event_Type_Error:
    if (event->payload != nullptr) processError(lib, (const Edr_ErrorEvent *)event->payload);
    break;
  case Event_Type_Information:
    SimpleApp_handleInformation(lib->ctx, event, lib);
    break;
  case Event_Type_Confirmation:
    processConfirm(lib, event);
    break;
  case Event_Type_Notify:
    if (event->payload != nullptr) processNotify(lib, (const NotifyEvent *)event->payload);
    break;
  case Event_Type_Thumbnail:
    if (event->payload != nullptr) {
      auto *t = (const Edr_ThumbEvent *)event->payload;
      AppSimple_processThumbnail(lib, t->weak, (int)t->word2, (int)t->word3);
    }
    break;
  case Event_Type_Request:
    SimpleApp_processInputRequest(lib, (const Edr_RequestEvent *)event->payload);
    break;
  case Event_Type_Transition:
    SimpleApp_handleTransition(lib->ctx, event, lib);
    break;
  case Event_Type_Authentication:
    SimpleAuth_handleEvent(lib->ctx, event, lib);
    break;
  default:
    break;
  }
  return 0;
}

int AppSimple_registerEventHandlers(SimpleLib *lib, int on) {
  if (lib == nullptr || lib->ctx == nullptr) return 0;
  if (on) {
    int err = Simple_EventQ_create(lib, SimpleLib_processEvent);
    if (err != 0) return err;
    for (int type : Registered) Kelda_registerEventHandler(lib->ctx, type, handleEvent, lib);
    return 0;
  }
  if (lib->eventQ == nullptr) return 0;
  for (int type : Registered) Kelda_deregisterEventHandler(lib->ctx, type, handleEvent, lib);
  Simple_EventQ_destroy(lib);
  return 0;
}

namespace {

// The documents of one tracker record, each held by a weak reference of
// its own, gathered so that they are read once the tracker is let go.
struct TrackedDocs {
  Edr **weak;
  int count, capacity;
  int failed;
};

int identifyContentTypeCb(void *user, Edr *weak) {
  auto *l = (TrackedDocs *)user;
  if (l->count == l->capacity) {
    int capacity = l->capacity == 0 ? 8 : l->capacity * 2;
    auto **grown = (Edr **)Pal_Mem_realloc(l->weak, (size_t)capacity * sizeof(Edr *));
    if (grown == nullptr) {
      l->failed = 1;
      return 1;
    }
    l->weak = grown;
    l->capacity = capacity;
  }
  Edr_WeakRef_createReference(weak);
  l->weak[l->count++] = weak;
  return 0;
}

// Whether the document's source URL is equivalent to url.
bool sameSource(Edr *doc, const Url *url) {
  Url *source = nullptr;
  if (Edr_getSourceUrl(doc, &source) != 0) {
    Error_setIgnoreErrOom();
    return false;
  }
  bool same = source != nullptr && Url_cmpEquivalent(source, url) != 0;
  Url_destroy(source);
  return same;
}

} // namespace

int SimpleLib_identifyContentType(Edr *doc, const char *urlText) {
  if (doc == nullptr || urlText == nullptr) return QuarelContentType_EmbeddedContent;
  Url *url = Url_createFromUtf8(urlText);
  if (url == nullptr) return QuarelContentType_EmbeddedContent;
  int type = QuarelContentType_EmbeddedContent;
  if (sameSource(doc, url)) {
    type = QuarelContentType_MainDocument;
  } else {
    // Another document of the same record (a frame) loaded from it.
    Kelda_Context *ctx = Edr_getContext(doc);
    DocTracker *tracker = ctx != nullptr ? Edr_slot(ctx)->docTracker : nullptr;
    uint32_t id = tracker != nullptr ? DocTracker_getIdFromEdr(tracker, 0, doc) : 0;
    TrackedDocs docs = {};
    if (id != 0) DocTracker_iterateEdrs(tracker, id, identifyContentTypeCb, &docs, 0);
    if (docs.failed) Error_setIgnoreErrOom();
    for (int i = 0; i < docs.count; i++) {
      Edr *other = nullptr;
      Edr_WeakRef_getEdr(docs.weak[i], &other);
      if (other != nullptr) {
        if (type == QuarelContentType_EmbeddedContent && other != doc && sameSource(other, url))
          type = QuarelContentType_FrameDocument;
        Edr_destroy(other);
      }
      Edr_WeakRef_destroy(docs.weak[i]);
    }
    Pal_Mem_free(docs.weak);
  }
  Url_destroy(url);
  return type;
}
