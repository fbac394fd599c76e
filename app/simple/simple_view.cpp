// The least forms of document information, stopping, export and link
// transitions (see simple_view.h), and the view-state exchange with the
// application.
#include "app/simple/simple_view.h"

#include "app/simple/simple_view_internal.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"

// Answers document queries from the flags and fields of a SimpleDocument, and passes view states
// between the application and the ViewState_Feature. A state being set is stored as pending and
// applied through the feature's set at once if a document is current. AppSimple_continueViewState
// calls set again later for the current document. Some functions ignore their inputs and give a
// fixed answer.
void AppSimple_stopDoc(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  if (doc != nullptr && SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) SimpleDocument_setFlags(doc, SimpleDoc_Stopped, 1);
}
void AppSimple_sendFileInfoEvent(SimpleLib *, void *) {}
char *AppSimple_getFileUrl(SimpleLib *, SimpleDocument *doc) {
  Url *url = doc != nullptr ? SimpleDocument_getUrl(doc) : nullptr;
  return url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
}
void AppSimple_getFileProgress(SimpleLib *, SimpleDocument *doc, int *percent, intptr_t *a, intptr_t *b) {
  // There are just two values: 0 while loading or without a document, 100 once the Loading flag is
  // clear.
  if (percent != nullptr) *percent = doc != nullptr && !SimpleDocument_checkFlags(doc, SimpleDoc_Loading) ? 100 : 0;
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0;
}
int AppSimple_getFileTypeFromMime(SimpleDocument *doc) { return doc != nullptr ? doc->fileType : 0; }
int SimpleApp_requestTransition(SimpleLib *, Url *, int, int *answer) {
  if (answer != nullptr) *answer = 0x10001;
  return 0;
}
int AppSimple_exportDocument(SimpleLib *, const char *, int, void *, int) { return 0; }

void AppSimple_getSingleViewState(SimpleLib *lib, void **record) {
  if (record == nullptr) return;
  *record = nullptr;
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (v == nullptr || doc == nullptr) return;
  // Starts null, so *record stays null if get writes nothing.
  SimpleViewState *state = nullptr;
  simple_view::viewIgnoreOom(v->get(doc, &state));
  *record = state;
}

int AppSimple_setSingleViewState(SimpleLib *lib, int kind, SimpleViewState *state) {
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  if (v == nullptr || kind <= 0) return Error_BadArgument;
  v->steps |= 1;
  // The feature owns the pending state, so the old one is freed before it is replaced. A kind of 0
  // has already returned Error_BadArgument, leaving it alone.
  AppSimple_freeViewState(lib, v->pending);
  v->pending = state;
  v->active = 1;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  // set receives only the document, so pending and active are filled in first. With no current
  // document the state stays pending.
  if (doc != nullptr) v->set(doc);
  return 0;
}

void AppSimple_continueViewState(SimpleLib *lib, SimpleDocument *doc) {
  ViewState_Feature *v = simple_view::viewStateFeature(lib);
  if (v != nullptr && v->active && v->pending != nullptr && doc != nullptr && doc == SimpleDocument_getCurrent(lib))
    v->set(doc);
}
