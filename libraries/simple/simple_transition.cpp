// Link transitions: what following a link does. A link of the document
// itself opens an external document, loads in place inside an archive, or
// asks the application (a blocking transition request) and then loads
// through the slot's pending-load queue; a link inside a frame jumps to an
// anchor of the frame's own document without asking, or loads the frame.
// The same question is put before loads the application starts.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/core/version.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/files/url.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Bits of the event's flags word. NewView, Popup, Script and Refresh choose the type of the
// question in SimpleApp_transitionType; External and FrameNoAsk choose the route a link takes
// here. documentLink also passes the whole word on to the dispatcher and the loader, so a bit
// cannot be renumbered here alone.
enum {
  Flag_NewView = 0x2,
  Flag_Popup = 0x8,
  Flag_FrameNoAsk = 0x10,
  Flag_Refresh = 0x20,
  Flag_Script = 0x40,
  Flag_External = 0x80
};

// The link handlers return nothing, so an error ends here: out of memory is noted globally, any
// other code is dropped.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Nothing to do on completion: doTransitionRequest reads the response from its own record once the
// request call has returned.
void answerFn(QuarelUserRequest_Request *, void *, void *) {}

// A link of the document itself.
void documentLink(SimpleLib *lib, SimpleDocument *doc, Edr *edr, Edr_TransitionEvent *t) {
  // The routes are tried in a fixed order, so an External link that points into an archive goes
  // outside and is not loaded in place.
  Kelda_Context *ctx = lib->ctx;
  int flags = t->flags;
  if (flags & Flag_External) {
    // Only web and mail addresses go outside; a link to a local file or
    // any other scheme is not launched.
    if (!SimpleApp_mayOpenExternally(t->target)) return;
    Url *copy = Url_copy(t->target);
    Edr *external = nullptr;
    Edr_Object *root = nullptr;
    int err = copy == nullptr ? Error_OutOfMemory : Cde_createExternalDocument(ctx, &external, &root, nullptr);
    // The URL counts as handed over whether or not the translation succeeds. Clearing copy keeps
    // the Url_destroy below from freeing it again; when creation failed, copy is still set and is
    // freed there.
    if (err == 0) {
      err = Dispatcher_translateDocument(ctx, external, root, copy, nullptr, flags);
      copy = nullptr;
    }
    Url_destroy(copy);
    // The root handle is released against its document, so this has to come before the document
    // itself is destroyed.
    if (root != nullptr) Edr_Obj_releaseHandle(external, root);
    if (external != nullptr) Edr_destroy(external);
    ignoreOom(err);
    return;
  }
  Url_ArchiveInfo *archive = nullptr;
  Url_getArchiveInfo(t->target, &archive);
  if (archive != nullptr) {
    // In place: the new document replaces the slot's in the same view.
    Url *copy = Url_copy(t->target);
    Edr *fresh = nullptr;
    Edr_Object *root = nullptr;
    int err = copy == nullptr ? Error_OutOfMemory : Edr_create(ctx, &fresh, &root);
    // The tracker is told first: if it refuses, the view has not been touched and the slot goes on
    // showing its old document.
    if (err == 0) err = DocTracker_setMainEdr(lib->tracker, doc->viewKey, fresh);
    UnidispDocView *view = SimpleDocument_getDocView(doc);
    if (err == 0) {
      CommonDocView_close(view);
      err = CommonDocView_reopen(view, fresh);
      if (err != 0) CommonDocView_close(view);
    }
    if (err == 0) {
      // By now the view is open on the fresh document, so the slot switches to it even when the
      // translation fails; the error is merely passed to ignoreOom.
      err = Dispatcher_translateDocument(ctx, fresh, root, copy, nullptr, flags);
      copy = nullptr;
      // Released and cleared here because fresh is set to null below, and the shared cleanup would
      // otherwise release root against a null document.
      Edr_Obj_releaseHandle(fresh, root);
      root = nullptr;
      Edr *old = doc->doc;
      Edr_Object *oldRoot = doc->root;
      doc->doc = fresh;
      doc->root = nullptr;
      fresh = nullptr;
      // The old document goes last, when neither the view nor the slot refers to it any more, and
      // its root handle goes before it.
      if (oldRoot != nullptr) Edr_Obj_releaseHandle(old, oldRoot);
      if (old != nullptr) Edr_destroy(old);
    }
    Url_destroy(copy);
    if (root != nullptr) Edr_Obj_releaseHandle(fresh, root);
    if (fresh != nullptr) Edr_destroy(fresh);
    ignoreOom(err);
    return;
  }
  // Starts as a refusal: doTransitionRequest leaves answer untouched when it runs out of memory,
  // and its return value is not looked at here.
  int answer = 0;
  doTransitionRequest(lib, doc, t->target, SimpleApp_transitionType(flags), 0, &answer);
  if (!answer) return;
  Url *copy = Url_copy(t->target);
  if (copy == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  int loadFlag = 0;
  // The cache rule applies when the document refreshes to exactly its own address, fragment
  // included. A refresh that leads to another address loads with flag 0, like a plain link.
  if (flags & Flag_Refresh) {
    Url *source = nullptr;
    if (Edr_getSourceUrl(edr, &source) == 0 && source != nullptr && Url_cmp(source, copy, Url_All) == 0)
      loadFlag = SimpleLib_Load_CacheRule3;
    Url_destroy(source);
  }
  // The loader takes copy over, so it is not destroyed here on any result.
  ignoreOom(SimpleContext_loadNewDocument(lib, SimpleDocument_toQuarelView(doc), copy, loadFlag, flags));
}

void sendPageThumbnail(SimpleLib *lib, SimpleDocument *doc) {
  Wasp_Bitmap *turned = nullptr;
  if (AppSimple_getThumbnailFromPage(doc, 0, &turned, nullptr) != 0 || turned == nullptr) return;
  // The stride may be negative, so the byte count uses its magnitude, widened to 64 bits before
  // multiplying: height 200 and stride -1600 give 320000 bytes. The event still carries the signed
  // stride.
  int64_t bytes = (int64_t)turned->height * (turned->stride < 0 ? -(int64_t)turned->stride : turned->stride);
  intptr_t data[7] = {(intptr_t)SimpleDocument_toQuarelView(doc), (intptr_t)turned->pixels, turned->width,
                      turned->height, 0, (intptr_t)bytes, turned->stride};
  OsHooks_sendInfoEvent(lib->core, 0x10007, data);
  // The pixels passed in the event are freed here, so a receiver can use them only until the send
  // call returns.
  Wasp_Bitmap_destroy(turned);
}

// A link inside a frame: an anchor of the frame's own document, or a load
// of the frame.
void frameLink(SimpleLib *lib, SimpleDocument *doc, Edr *edr, Edr_TransitionEvent *t) {
  Kelda_Context *ctx = lib->ctx;
  Edr *frameDoc = nullptr;
  Edr_Object *frame = nullptr;
  if (Edr_Dom_getDocHandle(t->ref, &frameDoc, &frame) != 0 || frameDoc == nullptr) return;
  // Walks from the frame object to its view and on to the document shown in it. A null at any step
  // leaves inner and source null, which rules out an anchor jump and leads to the load branch.
  Edr_Object *view = frame != nullptr ? Edr_getViewFromFrame(frameDoc, frame) : nullptr;
  Edr *inner = view != nullptr ? Edr_getDocFromView(frameDoc, view) : nullptr;
  Url *source = nullptr;
  if (inner != nullptr) Edr_getSourceUrl(inner, &source);
  bool jumped = false;
  // Compared without the fragment: a target of page.htm#b matches a frame showing page.htm, and
  // "b" is then the anchor. A matching target without a fragment is not a jump and loads the frame
  // again.
  if (source != nullptr && Url_cmp(t->target, source, Url_All & ~Url_Fragment) == 0) {
    uint16_t *fragment = nullptr;
    if (Url_extractSegment(t->target, Url_Fragment, &fragment) == 0 && fragment != nullptr) {
      AppSimple_panToAnchorDestination(lib, doc, inner, fragment, t->target, 1);
      // Set whatever the pan did, so an anchor that cannot be found does not turn into a reload.
      jumped = true;
    }
    Pal_Mem_free(fragment);
  }
  Url_destroy(source);
  if (jumped) {
    // When the tracker lists the inner document as a main one, the jump also changes the slot's
    // own address. The slot takes the copy over; without memory it keeps the old address, but the
    // thumbnail is still sent.
    if (DocTracker_getEdrFlags(lib->tracker, 0, inner) & DocTracker_Main) {
      Url *copy = Url_copy(t->target);
      if (copy != nullptr)
        SimpleDocument_setUrl(doc, copy);
      else
        Error_setIgnoreErrOom();
      sendPageThumbnail(lib, doc);
    }
  } else {
    int go = 1;
    // With FrameNoAsk the load goes ahead unasked and the Loading flag is left alone. Otherwise go
    // drops to 0 first, so a request that fails counts as a refusal.
    if (!(t->flags & Flag_FrameNoAsk)) {
      go = 0;
      doTransitionRequest(lib, doc, t->target, SimpleApp_transitionType(t->flags), 1, &go);
      if (go) SimpleDocument_setFlags(doc, SimpleDoc_Loading, 1);
    }
    if (go) {
      Url *copy = Url_copy(t->target);
      // Ownership of the load data moves out of the event. It is destroyed below unless
      // Edr_UpdateQ_frameChange has been given it.
      Kelda_AgentLoadData *data = t->loadData;
      t->loadData = nullptr;
      Edr *fresh = nullptr;
      Edr_Object *root = nullptr;
      int err = copy == nullptr ? Error_OutOfMemory : Edr_create(ctx, &fresh, &root);
      if (err == 0) {
        // The new frame document inherits the disabled automatic display of the document the link
        // came from.
        if (edr != nullptr && !Edr_isAutoDisplay(edr)) Edr_disableAutoDisplay(fresh);
        // Registered before the frame change is queued and taken off again if that reports
        // anything but 0. A failure to register does not stop the load.
        ignoreOom(DocTracker_addSubEdr(lib->tracker, doc->viewKey, fresh));
        err = Edr_UpdateQ_frameChange(frameDoc, frame, fresh, root, copy, data, Dispatcher_translateDocument);
        copy = nullptr;
        data = nullptr;
        if (err != 0) DocTracker_removeSubEdr(lib->tracker, doc->viewKey, fresh);
        // Result 1557 has already taken the fresh document off the tracker, yet it counts as
        // success from here on, so the FrameLoading flag is set for it too.
        if (err == 1557) err = 0;
        if (err == 0) SimpleDocument_setFlags(doc, SimpleDoc_FrameLoading, 1);
      }
      if (root != nullptr) Edr_Obj_releaseHandle(fresh, root);
      // The local reference is dropped on success as well: unlike documentLink, the slot does not
      // keep the fresh document.
      if (fresh != nullptr) Edr_destroy(fresh);
      Url_destroy(copy);
      Kelda_AgentLoadData_destroy(&data);
      ignoreOom(err);
    }
  }
  if (frame != nullptr) Edr_Obj_releaseHandle(frameDoc, frame);
  Edr_destroy(frameDoc);
}

} // namespace

// A null URL maps to the "none" scheme and is refused like any scheme outside the list.
int SimpleApp_mayOpenExternally(const Url *url) {
  int scheme = url != nullptr ? Url_getScheme(url) : Url_SchemeNone;
  return scheme == Url_SchemeHttp || scheme == Url_SchemeHttps || scheme == Url_SchemeMailto;
}

// The order of the tests is the priority when several bits are set: 0x28 (Popup and Refresh) gives
// Popup. External and FrameNoAsk play no part, so 0x90 gives Normal.
int SimpleApp_transitionType(int flags) {
  if (flags & Flag_Popup) return QuarelUserRequest_TransitionType_Popup;
  if (flags & Flag_NewView) return QuarelUserRequest_TransitionType_NewView;
  if (flags & Flag_Script) return QuarelUserRequest_TransitionType_Javascript;
  if (flags & Flag_Refresh) return QuarelUserRequest_TransitionType_Refresh;
  return QuarelUserRequest_TransitionType_Normal;
}

// Puts the question in a record on the stack and waits for the reply. A null URL or a failed
// conversion returns Error_OutOfMemory without writing answer, so callers must preset it. A
// refusal is not an error: it returns 0 with answer 0.
int doTransitionRequest(SimpleLib *lib, SimpleDocument *doc, const Url *url, int type, int frame, int *answer) {
  char *text = url != nullptr ? Url_toUtf8String(url, Url_All) : nullptr;
  if (text == nullptr) return Error_OutOfMemory;
  const char *header = nullptr;
  const unsigned char *body = nullptr;
  uint32_t length = 0;
  // Header and body are borrowed from the URL; the text is the one thing this method frees.
  Url_getPostBuffer(url, nullptr, &header, &body, &length);
  QuarelUserRequest_Transition record;
  memset(&record, 0, sizeof record);
  record.quarelView = (Quarel_View *)SimpleDocument_toQuarelView(doc);
  record.targetUrl = text;
  record.postbuf = (const char *)body;
  record.postlen = (int)length;
  record.frame = frame;
  record.type = (QuarelUserRequest_TransitionType)type;
  // Preset to Reject so that a handler which leaves the record alone refuses. Acceptance needs
  // both a handled request and an explicit Accept.
  record.response = QuarelUserRequest_Transition_Reject;
  int answered = CommonUserRequest_request(lib->core, record.quarelView, QuarelUserRequest_Type_Transition, &record,
                                           answerFn, nullptr);
  if (answer != nullptr) *answer = answered && record.response == QuarelUserRequest_Transition_Accept ? 1 : 0;
  Pal_Mem_free(text);
  return 0;
}

int SimpleApp_requestTransition(Quarel_Context *core, void *view, const Url *url, int type, int *answer) {
  SimpleLib *lib = SimpleContext_self(core);
  // Without a library handle the load is refused, but the call itself still counts as successful.
  if (lib == nullptr) {
    if (answer != nullptr) *answer = 0;
    return 0;
  }
  return doTransitionRequest(lib, SimpleDocument_fromQuarelView(lib, view), url, type, 0, answer);
}

void SimpleApp_handleTransition(Kelda_Context *, Event *event, SimpleLib *lib) {
  auto *t = event != nullptr ? (Edr_TransitionEvent *)event->payload : nullptr;
  if (lib == nullptr || t == nullptr || t->target == nullptr || t->ref == nullptr) return;
  // The source document is found by the kind of reference: a new root carries it in the event, a
  // place in a document yields it through the reference. Other kinds leave it null and the event
  // is dropped.
  Edr *weak = nullptr;
  if (t->ref->kind == Edr_DomRef_NewRoot)
    weak = t->weak;
  else if (t->ref->kind == Edr_DomRef_Place)
    weak = Edr_Dom_getWeakRef(t->ref);
  if (weak == nullptr) return;
  SimpleDocument *doc = SimpleDocument_fromWeakEdr(lib, weak);
  if (doc == nullptr || SimpleDocument_checkFlags(doc, SimpleDoc_Closing)) return;
  Edr *edr = nullptr;
  // Holds a reference for the rest of the call. documentLink may replace and destroy the slot's
  // document, and the focus step below still needs the old one.
  Edr_WeakRef_getEdr(weak, &edr);
  if (t->ref->kind == Edr_DomRef_NewRoot)
    documentLink(lib, doc, edr, t);
  else
    frameLink(lib, doc, edr, t);
  if (edr != nullptr) {
    ignoreOom(Edr_Focus_setStrength(edr, 0));
    Edr_destroy(edr);
  }
}
