// Document information (load progress, URL, title, MIME type and file
// type of a slot), stopping a load, and the view-state exchange with the
// application.
#include "libraries/simple/simple_view.h"

#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/files/url.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// An 8-bit copy of a 16-bit text (null stays null).
int narrow(const uint16_t *wide, char **text) {
  // Returns success without writing text, so callers must have set it to null beforehand.
  if (wide == nullptr) return 0;
  int err = Uconv_fromUnicode(wide, text, Uconv_Encoding_Utf8, nullptr);
  ignoreOom(err);
  return err;
}

// Stops the work on one document without releasing it; the caller keeps its reference. Only the
// abort's result is looked at, and only for lack of memory.
void stopOne(Edr *doc) {
  Edr_stopImages(doc);
  ignoreOom(Edr_abortDa(doc));
  Edr_UpdateQ_cancel(doc, 3);
}

} // namespace

// Visitor for the tracker's walk in AppSimple_stopDoc. The weak reference is turned into a real
// one for the duration of the stop, and a document that is already gone is skipped. It returns 0
// either way.
int stopDocCallback(void *, Edr *weak) {
  Edr *doc = nullptr;
  if (weak != nullptr) Edr_WeakRef_getEdr(weak, &doc);
  if (doc != nullptr) {
    stopOne(doc);
    Edr_destroy(doc);
  }
  return 0;
}

// view is either a slot's view or the number of an external document known to the tracker; the
// slot lookup is tried first.
void AppSimple_stopDoc(SimpleLib *lib, void *view) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  if (doc == nullptr) {
    // Not a slot: an external document being fetched for the host.
    void *info = lib->tracker != nullptr ? DocTracker_getDocInfo(lib->tracker, 1, (uint32_t)(uintptr_t)view) : nullptr;
    if (info != nullptr) {
      // The download is stopped before the document it fills is destroyed.
      CommonDownload_stopExternalDocument(info);
      Cde_destroyExternalDocument(lib->ctx, (void *)(uintptr_t)view);
    }
  } else {
    int32_t done = 0, total = 0;
    // A finished load is left alone: no Stopped flag, and the network workers keep running.
    // Unknown progress is -1, not 100, so such a load is still stopped.
    if (AppSimple_getFileProgress(lib, doc, &done, &total) == 100) return;
    if (doc->doc != nullptr) {
      stopOne(doc->doc);
      SimpleDocument_setFlags(doc, SimpleDoc_Stopped, 1);
      if (lib->tracker != nullptr) DocTracker_iterateEdrs(lib->tracker, doc->viewKey, stopDocCallback, nullptr, 1);
    }
  }
  // Also reached when view matched nothing or the slot has no document. The workers belong to the
  // whole context, not to the one load.
  if (lib->ctx != nullptr) Fs_HttpFss_shutdownWorkers(lib->ctx);
}

// Returns the overall percentage, or -1 when there is no document, tracker or progress record.
// Both out parameters may be null. They are 0 after such a failure, but after a success they can
// be -1 when the counter is not known yet.
int AppSimple_getFileProgress(SimpleLib *lib, SimpleDocument *doc, int32_t *done, int32_t *total) {
  if (done != nullptr) *done = 0;
  if (total != nullptr) *total = 0;
  if (lib == nullptr || doc == nullptr || doc->doc == nullptr || lib->tracker == nullptr) return -1;
  Progress *progress = DocTracker_getProgress(lib->tracker, doc->viewKey);
  if (progress == nullptr) return -1;
  int percent = Progress_getTotal(progress, Progress_defaultWeights);
  int32_t d1 = -1, t1 = -1, d2 = -1, t2 = -1;
  Progress_get(progress, 1, &d1, &t1);
  Progress_get(progress, 2, &d2, &t2);
  Progress_destroy(progress);
  if (done != nullptr) *done = d1;
  if (total != nullptr) *total = t1;
  // Both counters must be complete before the slot's page count is updated, though only the first
  // is stored. With 3 of 10 and 50 of 100, pagesKnown becomes 3; if the second total is still -1,
  // the earlier value stays.
  if (d1 != -1 && t1 != -1 && d2 != -1 && t2 != -1 && d1 != 0) doc->pagesKnown = d1;
  return percent;
}

// A slot without an address is not an error: the result is 0 and the text null. The caller frees
// the text with Pal_Mem_free; the URL remains the slot's.
int AppSimple_getFileUrl(SimpleDocument *doc, char **text) {
  if (text == nullptr) return Error_BadArgument;
  *text = nullptr;
  Url *url = doc != nullptr ? SimpleDocument_getUrl(doc) : nullptr;
  if (url == nullptr) return 0;
  uint16_t *wide = Url_toString(url, Url_All);
  if (wide == nullptr) {
    Error_setIgnoreErrOom();
    return Error_OutOfMemory;
  }
  // Escapes are undone for local files alone, so %20 in a file name reads as a space while a web
  // address stays usable as a link.
  if (Url_getScheme(url) == Url_SchemeFile) Ustring_unEscape(wide);
  int err = narrow(wide, text);
  Pal_Mem_free(wide);
  return err;
}

int AppSimple_getFileTitle(SimpleDocument *doc, char **text) {
  if (text == nullptr) return Error_BadArgument;
  *text = nullptr;
  if (doc == nullptr || doc->doc == nullptr) return 0;
  uint16_t *wide = nullptr;
  int err = Edr_getTitle(doc->doc, &wide);
  if (err == 0) err = narrow(wide, text);
  // Covers a failure of Edr_getTitle, which narrow has not seen.
  ignoreOom(err);
  Pal_Mem_free(wide);
  return err;
}

int AppSimple_getFileMime(SimpleDocument *doc, char **text) {
  if (text == nullptr) return Error_BadArgument;
  *text = nullptr;
  if (doc == nullptr || doc->doc == nullptr) return 0;
  uint16_t *wide = nullptr;
  // The result is not checked: if no type is delivered, wide stays null and the caller gets
  // success with a null text.
  Edr_getMime(doc->doc, &wide, nullptr);
  int err = narrow(wide, text);
  Pal_Mem_free(wide);
  return err;
}

int AppSimple_getFileTypeFromMime(SimpleDocument *doc, int *type) {
  if (type == nullptr) return Error_BadArgument;
  *type = 0;
  if (doc == nullptr || doc->doc == nullptr) return 0;
  int32_t t = 0;
  Edr_getMime(doc->doc, nullptr, &t);
  *type = t;
  return 0;
}

// A getter that fails leaves its pointer null and the event is sent all the same, so receivers
// must accept null for the title, URL and MIME type.
void AppSimple_sendFileInfoEvent(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  if (doc == nullptr) return;
  char *title = nullptr, *url = nullptr, *mime = nullptr;
  AppSimple_getFileTitle(doc, &title);
  AppSimple_getFileUrl(doc, &url);
  AppSimple_getFileMime(doc, &mime);
  intptr_t d[4] = {(intptr_t)SimpleDocument_toQuarelView(doc), (intptr_t)title, (intptr_t)url, (intptr_t)mime};
  OsHooks_sendInfoEvent(lib->core, 0x1000A, d);
  // The strings live only until the send call returns; a receiver that wants them longer has to
  // copy them.
  Pal_Mem_free(title);
  Pal_Mem_free(url);
  Pal_Mem_free(mime);
}

// The slot keeps ownership: AppSimple_getFileUrl uses the same accessor and does not destroy the
// result.
Url *AppSimple_getUrl(SimpleLib *lib, void *view) { return SimpleDocument_getUrl(SimpleDocument_fromQuarelView(lib, view)); }

// Works on the current slot. The record is null when there is no slot or feature, or when the
// state could not be made.
void AppSimple_getSingleViewState(SimpleLib *lib, void **record) {
  if (record == nullptr) return;
  *record = nullptr;
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (v == nullptr || doc == nullptr) return;
  SimpleViewState *state = nullptr;
  simple_view::viewIgnoreOom(v->get(doc, &state));
  *record = state;
}

// On success the feature takes state over and frees the one that was waiting. On Error_BadArgument
// the state still belongs to the caller. kind is merely checked to be positive.
int AppSimple_setSingleViewState(SimpleLib *lib, int kind, SimpleViewState *state) {
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  if (v == nullptr || kind <= 0) return Error_BadArgument;
  // Marks the rotation step as done, so a later AppSimple_setViewStateEvent does not turn the
  // screen.
  v->steps |= 1;
  AppSimple_freeViewState(lib, v->pending);
  v->pending = state;
  v->active = 1;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  // With no current slot the state stays pending, and AppSimple_continueViewState can apply it
  // later.
  if (doc != nullptr) v->set(doc);
  return 0;
}

// Goes on applying a pending state as a slot progresses. Slots other than the current one are
// ignored, so a state cannot land in the wrong document.
void AppSimple_continueViewState(SimpleLib *lib, SimpleDocument *doc) {
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  if (v != nullptr && v->active && v->pending != nullptr && doc != nullptr && doc == SimpleDocument_getCurrent(lib))
    v->set(doc);
}

// The application's kept view states: {states, count, host rotation 1..4}.
typedef struct SimpleViewStateEvent {
  // The array and its entries belong to the event; AppSimple_setViewStateEvent frees them. May be
  // null.
  SimpleViewState **states;
  int count;
  int hostRotation;
} SimpleViewStateEvent;

// Takes the record over and frees it on each path past the null check. Of several states only the
// first is applied.
void AppSimple_setViewStateEvent(SimpleLib *lib, void *record) {
  auto *event = (SimpleViewStateEvent *)record;
  if (event == nullptr) return;
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  if (v != nullptr && event->states != nullptr && event->count > 0) {
    bool abandon = false;
    // The host's rotation is adopted once, before the first state is applied. If the turn fails,
    // the state is dropped and the bit stays clear, so the next event tries again. A rotation
    // outside 1 to 4 counts as 0.
    if (!(v->steps & 1)) {
      int rotation = event->hostRotation >= 1 && event->hostRotation <= 4 ? AppSimple_convertRotation(event->hostRotation) : 0;
      if (rotation != SimpleScreen_rotation(lib->screen)) {
        int err = AppSimple_rotateScreen(lib, rotation);
        ignoreOom(err);
        abandon = err != 0;
      }
      if (!abandon) v->steps |= 1;
    }
    if (!abandon) {
      AppSimple_freeViewState(lib, v->pending);
      v->pending = event->states[0];
      // Taken out of the array so that the loop below does not free the state now held as pending:
      // with a count of 3, entry 0 lives on and entries 1 and 2 are freed.
      event->states[0] = nullptr;
      v->active = 1;
      SimpleDocument *doc = SimpleDocument_getCurrent(lib);
      if (doc != nullptr) v->set(doc);
    }
  }
  for (int i = 0; event->states != nullptr && i < event->count; i++) AppSimple_freeViewState(lib, event->states[i]);
  Pal_Mem_free(event->states);
  Pal_Mem_free(event);
}

void AppSimple_getViewStateEvent(SimpleLib *lib) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  SimpleViewState **states = nullptr;
  if (doc != nullptr && v != nullptr) {
    states = (SimpleViewState **)Pal_Mem_calloc(1, sizeof(SimpleViewState *));
    if (states != nullptr) ignoreOom(v->get(doc, &states[0]));
  }
  // Same leading layout as the incoming event: states, count, host rotation. The fourth value is 1
  // when both width and height are at their maximum.
  intptr_t list[4] = {(intptr_t)states, 1, AppSimple_convertRotationAlien(SimpleScreen_rotation(lib->screen)),
                      SimpleScreen_width(lib->screen) == SimpleScreen_maxWidth(lib->screen) &&
                          SimpleScreen_height(lib->screen) == SimpleScreen_maxHeight(lib->screen)};
  bool has = states != nullptr && states[0] != nullptr;
  // The event is sent even without a state, with a null list and a 0, so the application gets a
  // reply to each request.
  intptr_t d[3] = {(intptr_t)SimpleDocument_toQuarelView(doc), has ? (intptr_t)list : 0, has ? 1 : 0};
  OsHooks_sendInfoEvent(lib->core, 0x1E000, d);
  // The state is freed once the send call returns, so a receiver has to copy what it wants to
  // keep.
  if (states != nullptr) AppSimple_freeViewState(lib, states[0]);
  Pal_Mem_free(states);
}
